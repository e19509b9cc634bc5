/*
 * Builds the row through which goods enter a sale and ties it to the controller, which holds the
 * typed texts, the search results and the highlighted index. Return in either text field starts a
 * controller task with that field's text. The item button opens one long-lived popup whose rows
 * come from a local model: refreshList fills it, showHighlight marks a row, and reportScroll tells
 * the controller what part of the list is in view. The controller is held weakly and tested before
 * use, and the destructor withdraws the registrations before it takes the popup down.
 */
#include "screens/home/counter/SaleInputSection.h"

#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/Spawn.h"
#include "screens/home/counter/CounterStyle.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/counter/ItemSearchModel.h"
#include "screens/home/counter/SaleInputFocus.h"
#include "widgets/Buttons.h"
#include "widgets/DropdownPopup.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

// Shared by the text fields, the item button and the round buttons, so that they line up along the
// bottom of the row.
constexpr int kFieldHeight = 46;
constexpr int kRadius = 10;

// A caption above one input control.
QWidget* fieldBlock(const QString& caption, QWidget* control, const QString& name, QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(name);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new CustomText(caption, 13, block, theme::kDarkGrey, QFont::Bold);
    label->setObjectName(name + QStringLiteral("Caption"));
    column->addWidget(label);
    column->addWidget(control);
    return block;
}

QLineEdit* inputField(const QString& name, const QString& hint, bool highlighted, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(hint);
    edit->setFixedHeight(kFieldHeight);
    edit->setMinimumWidth(80);
    QFont f = edit->font();
    f.setPixelSize(15);
    edit->setFont(f);
    // Set before the styling, because Qt does not re-evaluate a style sheet rule that selects on a
    // dynamic property when the property changes later.
    edit->setProperty("highlighted", highlighted);
    theme::styleField(edit, "counter");
    return edit;
}

// A round icon button.
QToolButton* roundActionButton(const QString& iconName, const QString& label, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(theme::tintedIcon(iconName, theme::kAccent, 22));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(kFieldHeight, kFieldHeight);
    button->setCursor(Qt::PointingHandCursor);
    // The radius is half the side, 46 / 2 = 23 px, which turns the square button into a circle.
    // The numbered places are filled here, while the @ names are left for theme::sheet.
    button->setStyleSheet(theme::sheet(
        QStringLiteral("QToolButton { background: white; border: 1px solid @fieldBorder; border-radius: %1px; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:focus { border: 2px solid %3; }")
            .arg(kFieldHeight / 2)
            .arg(theme::css(counterstyle::highlightTint()))
            .arg(theme::css(theme::kAccent))));
    return button;
}

} // namespace

// The focus set, the dropdown handle and the model are children of the section, so Qt frees them
// with it. Widgets and connections are made first and the handles registered last, so the
// controller gets them when the popup they act on already exists.
SaleInputSection::SaleInputSection(HomeController& controller, Router& router, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_focus(new SaleInputFocus(this)),
      m_dropdown(new ItemDropdownHandle(this)), m_model(new ItemSearchModel(this)) {
    setObjectName(QStringLiteral("saleInputSection"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    m_barcode = inputField(QStringLiteral("barcodeField"), QStringLiteral("Scan barcode or enter barcode"), true, this);
    m_barcode->addAction(theme::tintedIcon(QStringLiteral("scanner"), theme::kAccent, 20), QLineEdit::LeadingPosition);
    bindLineEdit(*controller.barcodeController, *m_barcode);
    bindFocus(*m_focus->barcodeNode, *m_barcode);
    // The field's text is read at the moment Return is pressed. The handler does not wait for the
    // task, so the field stays usable while it runs.
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] {
        if (!m_controller) {
            return;
        }
        spawn(m_controller->submitBarcode(m_barcode->text()), &lcUi);
    });

    m_itemCode = inputField(QStringLiteral("itemCodeField"), QStringLiteral("Enter item code"), false, this);
    bindLineEdit(*controller.itemCodeController, *m_itemCode);
    bindFocus(*m_focus->itemCodeNode, *m_itemCode);
    connect(m_itemCode, &QLineEdit::returnPressed, this, [this] {
        if (!m_controller) {
            return;
        }
        spawn(m_controller->submitItemCode(m_itemCode->text()), &lcUi);
    });

    // Closed, the dropdown only ever shows its hint: choosing an item adds it to the cart.
    m_dropdownButton = new QPushButton(QStringLiteral("Select item"), this);
    m_dropdownButton->setObjectName(QStringLiteral("itemDropdown"));
    m_dropdownButton->setAccessibleName(QStringLiteral("Select item"));
    m_dropdownButton->setFixedHeight(kFieldHeight);
    m_dropdownButton->setMinimumWidth(80);
    m_dropdownButton->setCursor(Qt::PointingHandCursor);
    {
        QFont f = m_dropdownButton->font();
        f.setPixelSize(15);
        m_dropdownButton->setFont(f);
    }
    // The 36 px right padding keeps the caption clear of the chevron: its 12 px margin and 16 px
    // picture take 28 px, which leaves a gap of 8.
    m_dropdownButton->setStyleSheet(theme::sheet(
        QStringLiteral("QPushButton { background: white; color: @promptText; text-align: left;"
                       " border: 1px solid @fieldBorder; border-radius: %1px; padding: 4px 36px 4px 12px; }"
                       "QPushButton:focus { border: 2px solid %2; }")
            .arg(kRadius)
            .arg(theme::css(theme::kAccent))));
    // The label lies on top of the button, but a plain picture label ignores mouse presses, so a
    // click on the chevron still reaches the button.
    auto* chevron = new QLabel(m_dropdownButton);
    chevron->setPixmap(theme::tintedIcon(QStringLiteral("pan-down"), theme::kDarkGrey, 16).pixmap(16, 16));
    auto* chevronRow = new QHBoxLayout(m_dropdownButton);
    chevronRow->setContentsMargins(0, 0, 12, 0);
    chevronRow->addStretch(1);
    chevronRow->addWidget(chevron);
    connect(m_dropdownButton, &QPushButton::clicked, this, &SaleInputSection::openItemDropdown);

    // The three blocks share the free width as 42 : 22 : 31, so 950 px would be split into 420,
    // 220 and 310. Bottom alignment sets the fields level with the round buttons, which have no
    // caption above them.
    row->addWidget(fieldBlock(QStringLiteral("BARCODE SCAN"), m_barcode, QStringLiteral("barcodeBlock"), this), 42,
                   Qt::AlignBottom);
    row->addWidget(fieldBlock(QStringLiteral("ITEM CODE"), m_itemCode, QStringLiteral("itemCodeBlock"), this), 22,
                   Qt::AlignBottom);
    row->addWidget(fieldBlock(QStringLiteral("SELECT ITEM"), m_dropdownButton, QStringLiteral("selectItemBlock"), this),
                   31, Qt::AlignBottom);

    m_settingsButton = roundActionButton(QStringLiteral("emblem-system"), QStringLiteral("Settings"),
                                         QStringLiteral("settingsButton"), this);
    // The lambda keeps a weak pointer and not the reference, so a click after the router is gone
    // does nothing.
    QPointer<Router> routerGuard(&router);
    connect(m_settingsButton, &QToolButton::clicked, this, [routerGuard] {
        if (!routerGuard) {
            return;
        }
        spawn(routerGuard->push(route::settings), &lcUi);
    });
    row->addWidget(m_settingsButton, 0, Qt::AlignBottom);

    m_clearButton = roundActionButton(QStringLiteral("user-trash"), QStringLiteral("Clear sale"),
                                      QStringLiteral("clearSaleButton"), this);
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        if (!m_controller) {
            return;
        }
        spawn(m_controller->clearSale(), &lcUi);
    });
    row->addWidget(m_clearButton, 0, Qt::AlignBottom);

    // The search list, built once and shown on demand.
    m_popup = new DropdownPopup(this);
    m_popup->setObjectName(QStringLiteral("itemSearchPopup"));
    m_popup->setSearchHint(QStringLiteral("Search item code or name"));
    m_popup->setSearchIcon(theme::tintedIcon(QStringLiteral("edit-find"), theme::kDarkGrey, 18));
    // Taken from the controller and not set here, so that both sides reckon with the same row
    // height.
    m_popup->setRowHeight(HomeController::kResultRowHeight);
    m_popup->setHighlightColor(counterstyle::highlightTint());
    m_popup->setModel(m_model);
    m_popup->listView()->setAccessibleName(QStringLiteral("Select item"));
    bindLineEdit(*controller.itemSearchController, *m_popup->searchField());
    bindFocus(*m_focus->itemSearchNode, *m_popup->searchField());

    // Refilling waits for the text to settle. Until then the rows stay as they were, even though
    // the controller's results may already have changed.
    connect(m_popup, &DropdownPopup::searchTextSettled, this, [this] { refreshList(); });
    connect(m_popup, &DropdownPopup::rowActivated, this, [this](int row) {
        // Looked up before the popup closes, so the row number is read against the list it was
        // activated in. A row without a product still closes the popup but adds nothing.
        const ItemSearchModel::ProductPtr product = m_model->productAt(row);
        m_popup->close();
        if (m_controller && product) {
            m_controller->addItemFromDropdown(product);
        }
    });
    // Undoes what openItemDropdown set up: the scroll position is detached first, then the
    // controller is told of the dismissal.
    connect(m_popup, &DropdownPopup::closed, this, [this] {
        if (!m_controller) {
            return;
        }
        m_controller->itemScrollController->setAttached(false);
        m_controller->onItemDropdownDismissed();
    });
    QScrollBar* scroll = m_popup->listView()->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this, [this] { reportScroll(); });
    // A different row count or list height can change the range without moving the bar, so
    // watching the value alone would leave the controller with old figures.
    connect(scroll, &QScrollBar::rangeChanged, this, [this] { reportScroll(); });
    // The controller asks for a jump by offset, and a fraction is rounded to the nearest step,
    // 91.6 to 92. The scroll bar limits the value to its own range, and a real move comes back
    // through reportScroll.
    connect(controller.itemScrollController, &ScrollPosition::jumpRequested, this, [this](double offset) {
        if (m_popup && m_popup->isVisible()) {
            m_popup->listView()->verticalScrollBar()->setValue(qRound(offset));
        }
    });

    connect(&controller, &HomeController::itemSearchResultsChanged, this, [this] {
        m_listCurrent = false; // shown again once the typing settles
        showHighlight();
    });
    connect(&controller, &HomeController::highlightedIndexChanged, this, [this] { showHighlight(); });
    connect(m_dropdown, &ItemDropdownHandle::closeRequested, m_popup, &QWidget::close);
    connect(m_dropdown, &ItemDropdownHandle::openRequested, this, &SaleInputSection::openItemDropdown);

    // Marked as on screen before it is registered, so the controller is not handed a handle that
    // still says otherwise.
    m_dropdown->setOnScreen(true);
    controller.registerItemDropdownKey(m_dropdown);
    controller.registerInputFocus(m_focus);
}

// An open popup is reported as dismissed by hand here, because its closed signal is cut off
// further down. Both handles are then unregistered while they still exist, as they die with the
// section.
SaleInputSection::~SaleInputSection() {
    if (m_controller) {
        if (m_popup->isVisible()) {
            m_controller->itemScrollController->setAttached(false);
            m_controller->onItemDropdownDismissed();
        }
        m_controller->unregisterItemDropdownKey(m_dropdown);
        m_controller->unregisterInputFocus(m_focus);
    }
    m_dropdown->setOnScreen(false);
    // The popup goes first, while the section is whole: hiding it must not call back into a
    // section half torn down.
    m_popup->disconnect(this);
    // The scroll bar is a sender of its own, so disconnecting the popup does not cover it.
    m_popup->listView()->verticalScrollBar()->disconnect(this);
    delete m_popup;
    // resizeEvent and the jump handler test this pointer, so it must not keep the address of the
    // deleted popup.
    m_popup = nullptr;
}

// The search is prepared first because refreshList reads the text and results that step may
// change. When the popup is already open, the list is refilled and scrolled to the top, but the
// popup is neither placed nor attached again.
void SaleInputSection::openItemDropdown() {
    if (!m_controller) {
        return;
    }
    m_controller->prepareItemSearch();
    refreshList();
    m_popup->listView()->scrollToTop();
    if (!m_popup->isVisible()) {
        m_popup->openBelow(m_dropdownButton);
        m_controller->itemScrollController->setAttached(true);
        // Must come after the popup is shown, since reportScroll does nothing while it is hidden.
        // It gives the controller its first figures even if the scroll bar sends no signal.
        reportScroll();
    }
    m_controller->onItemDropdownOpened();
}

void SaleInputSection::refreshList() {
    if (!m_controller) {
        return;
    }
    // The counter searched on every keystroke already; its results are the list for this text.
    const QString text = m_controller->itemSearchController->text();
    // Equal texts mean the controller's own results fit and no second search is needed. Otherwise
    // the catalogue is searched for the text now in the field.
    if (text == m_controller->lastItemSearchText()) {
        m_model->setResults(m_controller->itemSearchResults());
    } else {
        m_model->setResults(m_controller->searchProducts(text));
    }
    // An index into the controller's results may serve as a row number only when the list was
    // filled from those same results.
    m_listCurrent = text == m_controller->lastItemSearchText();
    showHighlight();
}

void SaleInputSection::showHighlight() {
    if (!m_controller) {
        return;
    }
    const auto& results = m_controller->itemSearchResults();
    const int index = m_controller->highlightedIndex();
    // The sign is tested before the cast to an unsigned type. With three results, index 2 passes,
    // while -1 and 3 both clear the mark.
    if (index < 0 || static_cast<std::size_t>(index) >= results.size()) {
        m_popup->setHighlightedRow(-1);
        return;
    }
    // While typing has not settled the list still shows the previous results: the highlighted
    // product is looked for among them.
    m_popup->setHighlightedRow(m_listCurrent ? index : m_model->rowOfProduct(results[static_cast<std::size_t>(index)]));
}

void SaleInputSection::reportScroll() {
    if (!m_controller || !m_popup->isVisible()) {
        return;
    }
    const QListView* list = m_popup->listView();
    m_controller->itemScrollController->setGeometry(list->verticalScrollBar()->value(), list->viewport()->height());
}

void SaleInputSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new row width moves or resizes the button, so an open popup is placed below it again. The
    // pointer is tested because the destructor clears it.
    if (m_popup && m_popup->isVisible()) {
        m_popup->openBelow(m_dropdownButton);
    }
}

} // namespace kalvory
