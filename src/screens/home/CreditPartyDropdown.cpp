/*
 * Lets the cashier pick the credit party of a payment from a searchable popup. open() empties the
 * search, fills the list through filter() and sizes the popup to it; typing restarts a timer that
 * filters again, and a click or Enter ends in choose(). The choice is not kept here: choose() and
 * the clear button hand it to the controller, and showChosenParty() redraws the field when
 * creditPartyChanged comes back. m_shown and the list model are filled together, so a row number
 * means the same party in both.
 */
#include "screens/home/CreditPartyDropdown.h"

#include "screens/home/HomeController.h"
#include "screens/home/PaymentDialogStyle.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

const QString kHint = QStringLiteral("Select credit party");
const QString kClearTip = QStringLiteral("Clear credit party");
const QString kSearchHint = QStringLiteral("Search credit party");

// A party without a name still takes a row, with empty text, so the row numbers stay in step with
// m_shown.
QString partyName(const Ledger& party) { return party.name ? QString::fromStdString(*party.name) : QString(); }


} // namespace

// The popup is a window of its own because of Qt::Popup, yet a child of this widget, which deletes
// it. The search field and the list take the popup as parent, so m_popup has to stay declared
// before them.
CreditPartyDropdown::CreditPartyDropdown(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_field(new QPushButton(this)), m_clear(new QToolButton(this)),
      m_popup(new QFrame(this, Qt::Popup)), m_search(new QLineEdit(m_popup)), m_list(new QListView(m_popup)),
      m_model(new QStringListModel(this)) {
    setObjectName(QStringLiteral("creditPartyDropdown"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_field->setObjectName(QStringLiteral("creditPartyField"));
    // Inside a dialog a push button becomes an auto-default one, and Enter could then open this
    // list instead of pressing the dialog's own button.
    m_field->setAutoDefault(false);
    m_field->setMinimumHeight(36);
    m_field->setCursor(Qt::PointingHandCursor);
    // The 30px on the right keep a long name clear of the arrow, which takes 18px plus an 8px
    // margin. The hint="true" rule matches the property set in showChosenParty().
    m_field->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: white; border: 1px solid #CFC4C8;"
                                          " border-radius: 6px; padding: 4px 30px 4px 10px; font-size: 14px; color: #212121; }"
                                          "QPushButton[hint=\"true\"] { color: #8A8A8A; }"
                                          "QPushButton:focus { border: 2px solid %1; }")
                               .arg(theme::css(theme::kAccent)));
    // The arrow that tells it opens a list.
    auto* fieldInside = new QHBoxLayout(m_field);
    fieldInside->setContentsMargins(0, 0, 8, 0);
    fieldInside->addStretch(1);
    auto* arrow = new QLabel(m_field);
    arrow->setPixmap(paymentui::icon(paymentui::Glyph::ChevronDown, theme::kDarkGrey).pixmap(18, 18));
    // Clicks on the arrow fall through to the button under it, so the whole field opens the list.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    fieldInside->addWidget(arrow);
    layout->addWidget(m_field, 1);

    m_clear->setObjectName(QStringLiteral("creditPartyClear"));
    m_clear->setIcon(paymentui::icon(paymentui::Glyph::Close, theme::kDarkGrey));
    m_clear->setToolTip(kClearTip);
    m_clear->setAccessibleName(kClearTip);
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(32, 32);
    layout->addWidget(m_clear);

    // The popup: the search field over the list.
    m_popup->setObjectName(QStringLiteral("creditPartyPopup"));
    m_popup->setStyleSheet(QStringLiteral("QFrame#creditPartyPopup { background: white; border: 1px solid #CFC4C8;"
                                          " border-radius: 8px; }"));
    auto* popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(8, 8, 8, 8);
    popupLayout->setSpacing(6);
    m_search->setObjectName(QStringLiteral("creditPartySearch"));
    m_search->setPlaceholderText(kSearchHint);
    m_search->setAccessibleName(kSearchHint);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(paymentui::icon(paymentui::Glyph::Search, theme::kDarkGrey), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(34);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #CFC4C8; border-radius: 6px; padding: 2px 6px;"
                                           " font-size: 14px; }"));
    popupLayout->addWidget(m_search);
    m_list->setObjectName(QStringLiteral("creditPartyList"));
    m_list->setAccessibleName(QStringLiteral("Credit parties"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row instead of each of them. It holds because names do not wrap; a
    // long one is cut with an ellipsis.
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { font-size: 14px; } QListView::item { padding: 8px 6px; }"
                                         "QListView::item:selected { background: %1; color: white; }")
                              .arg(theme::css(theme::kAccent))
                          + paymentui::scrollBarStyle());
    popupLayout->addWidget(m_list, 1);
    // Both widgets are watched because the keyboard focus can be in either: open() puts it in the
    // search field, and a click or Tab can move it to the list.
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);

    // Each change of the text starts the timer afresh, so a burst of typing leads to one search,
    // 700 ms after its last key.
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(kSearchDelayMs);
    connect(&m_searchDelay, &QTimer::timeout, this, &CreditPartyDropdown::filter);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchDelay.start(); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    connect(m_field, &QPushButton::clicked, this, &CreditPartyDropdown::open);
    // The field is not touched here; its text and the clear button follow from creditPartyChanged,
    // as they do for a choice.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_controller.setPaymentCreditParty(std::nullopt); });
    connect(&m_controller, &HomeController::creditPartyChanged, this, &CreditPartyDropdown::showChosenParty);
    showChosenParty();
}

bool CreditPartyDropdown::isOpen() const { return m_popup->isVisible(); }

void CreditPartyDropdown::open() {
    if (isOpen())
        return;
    // Qt hides a popup by itself on a click outside it, without going through close(), so a search
    // delay from the last time may still be running.
    m_searchDelay.stop();
    {
        // Without the blocker, clearing the text would start the delay and filter the same list a
        // second time after the popup is shown.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    // Must come before the sizing below, which reads the row count.
    filter();
    const QPoint below = m_field->mapToGlobal(QPoint(0, m_field->height() + 2));
    const int rows = qMax(1, m_model->rowCount());
    const int rowHeight = qMax(32, m_list->sizeHintForRow(0));
    // The fixed parts come to 8 + 34 + 6 + 16 = 64, so three rows of 32 give 160, and from nine
    // rows on (64 + 288 = 352) the limit of 350 applies and the list scrolls. An empty result
    // still gets the height of one row; the hint for a row that does not exist is -1, which the
    // minimum of 32 covers.
    const int height = qMin(kMaxPopupHeight, 8 + m_search->minimumHeight() + 6 + rows * rowHeight + 16);
    m_popup->setGeometry(QRect(below, QSize(qMax(m_field->width(), 240), height)));
    m_popup->show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void CreditPartyDropdown::close() {
    // A filter still waiting has no use once the popup is hidden.
    m_searchDelay.stop();
    m_popup->hide();
}

void CreditPartyDropdown::showChosenParty() {
    const std::optional<Ledger>& party = m_controller.creditParty();
    const QString text = party ? partyName(*party) : kHint;
    m_field->setText(text);
    m_field->setAccessibleName(party ? text : kHint);
    m_field->setProperty("hint", !party.has_value());
    // Qt does not check style sheet selectors again when a property changes; unpolish and polish
    // make the hint colour come or go.
    m_field->style()->unpolish(m_field);
    m_field->style()->polish(m_field);
    m_clear->setVisible(party.has_value());
}

// Reads the search text as it is now and rebuilds m_shown and the names in the same order. The
// chosen party becomes the current row if it is among the matches, otherwise the first match does,
// so Enter has something to pick unless nothing matched.
void CreditPartyDropdown::filter() {
    m_shown = m_controller.searchCreditParties(m_search->text());
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_shown.size()));
    int current = -1;
    const std::optional<Ledger>& chosen = m_controller.creditParty();
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        names.append(partyName(m_shown[i]));
        if (chosen && chosen->id == m_shown[i].id && current < 0)
            current = static_cast<int>(i);
    }
    // Setting the names resets the model and loses the current row, so that is set afterwards.
    m_model->setStringList(names);
    if (current < 0 && !names.isEmpty())
        current = 0;
    if (current >= 0)
        m_list->setCurrentIndex(m_model->index(current));
}

void CreditPartyDropdown::choose(int row) {
    // Enter on an empty list arrives here as -1, the row of an invalid index; the popup then stays
    // open for another search.
    if (row < 0 || row >= static_cast<int>(m_shown.size()))
        return;
    // A copy, so the party handed over does not depend on m_shown, which the next filter()
    // replaces.
    const Ledger party = m_shown[static_cast<std::size_t>(row)];
    close();
    m_controller.setPaymentCreditParty(party);
    m_field->setFocus(Qt::PopupFocusReason);
}

// Handles the keys of the popup for both of its widgets. Returning true keeps a key from the
// widget; keys not dealt with here go on to it as usual.
bool CreditPartyDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_list))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        close();
        m_field->setFocus(Qt::PopupFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A search typed a moment ago is applied before the choice, so Enter picks what was asked for.
        if (m_searchDelay.isActive()) {
            m_searchDelay.stop();
            filter();
        }
        choose(m_list->currentIndex().row());
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Moves the highlight while the typing focus stays in the search field. The row is held
        // within the list: with three rows, Down on row 2 asks for 3 and stays at 2. When the list
        // has the focus, it moves its own selection.
        if (watched == m_search && m_model->rowCount() > 0) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            const int row = qBound(0, m_list->currentIndex().row() + step, m_model->rowCount() - 1);
            m_list->setCurrentIndex(m_model->index(row));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kalvory
