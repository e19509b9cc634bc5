/*
 * Lets the cashier find the sale's credit party in a searchable popup below a button, or clear it.
 * filter fills m_shown and the popup's model in the same order, so a row number from the popup is
 * an index into m_shown until the next filter. A choice does not touch the button's text: it goes
 * to the home controller, and the payment's creditPartyChanged leads to showChosenParty. The
 * search field's keys pass through eventFilter first, so the list can be worked while typing.
 */
#include "screens/home/payment/CreditPartyDropdown.h"

#include "screens/home/counter/HomeController.h"
#include "screens/home/payment/PaymentDialogStyle.h"
#include "widgets/DropdownPopup.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace kalvory {

namespace {

const QString kHint = QStringLiteral("Select credit party");
const QString kClearTip = QStringLiteral("Clear credit party");
const QString kSearchHint = QStringLiteral("Search credit party");

// A party without a name still gets a row, an empty one, which keeps the rows in step with
// m_shown.
QString partyName(const Ledger& party) { return party.name ? QString::fromStdString(*party.name) : QString(); }

} // namespace

CreditPartyDropdown::CreditPartyDropdown(HomeController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_field(new QPushButton(this)), m_clear(new QToolButton(this)),
      m_popup(new DropdownPopup(this)), m_model(new QStringListModel(this)) {
    setObjectName(QStringLiteral("creditPartyDropdown"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_field->setObjectName(QStringLiteral("creditPartyField"));
    m_field->setAutoDefault(false);
    m_field->setMinimumHeight(36);
    m_field->setCursor(Qt::PointingHandCursor);
    m_field->setStyleSheet(theme::sheet(
        QStringLiteral("QPushButton { text-align: left; background: white; border: 1px solid @dialogFieldBorder;"
                       " border-radius: 6px; padding: 4px 30px 4px 10px; font-size: 14px; color: @text; }"
                       "QPushButton[hint=\"true\"] { color: @hintText; }"
                       "QPushButton:focus { border: 2px solid %1; }")
            .arg(theme::css(theme::kAccent))));
    // The arrow that tells it opens a list.
    auto* fieldInside = new QHBoxLayout(m_field);
    // The arrow is laid over the button. Its 18 pixels and this margin of 8 take 26, within the 30
    // pixels of right padding in the style sheet, so a long name does not run under it.
    fieldInside->setContentsMargins(0, 0, 8, 0);
    fieldInside->addStretch(1);
    auto* arrow = new QLabel(m_field);
    arrow->setPixmap(paymentui::icon(paymentui::Glyph::ChevronDown, theme::kDarkGrey).pixmap(18, 18));
    // Clicks on the arrow fall through to the button, which opens the list.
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

    m_popup->setSearchHint(kSearchHint);
    m_popup->setSearchIcon(paymentui::icon(paymentui::Glyph::Search, theme::kDarkGrey));
    m_popup->setMaximumPopupHeight(kMaxPopupHeight);
    m_popup->setModel(m_model);
    m_popup->listView()->setAccessibleName(QStringLiteral("Credit parties"));
    // The keyboard stays in the search field while the popup is open, so the arrow keys and Enter
    // are caught there and applied to the list.
    m_popup->searchField()->installEventFilter(this);

    connect(m_popup, &DropdownPopup::searchTextSettled, this, &CreditPartyDropdown::filter);
    connect(m_popup, &DropdownPopup::rowActivated, this, &CreditPartyDropdown::choose);
    connect(m_field, &QPushButton::clicked, this, &CreditPartyDropdown::open);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_controller.setPaymentCreditParty(std::nullopt); });
    connect(m_controller.payment(), &SalePayment::creditPartyChanged, this, &CreditPartyDropdown::showChosenParty);
    showChosenParty();
}

bool CreditPartyDropdown::isOpen() const { return m_popup->isVisible(); }

void CreditPartyDropdown::open() {
    if (isOpen()) {
        return;
    }
    // Clearing a field that is already empty sends no text change, so filter is called directly.
    // It runs before the popup opens, which therefore comes up with the full, current list and not
    // the last search.
    m_popup->searchField()->clear();
    filter(QString());
    m_popup->openBelow(m_field);
}

void CreditPartyDropdown::close() { m_popup->close(); }

void CreditPartyDropdown::showChosenParty() {
    const std::optional<Ledger>& party = m_controller.payment()->creditParty();
    const QString text = party ? partyName(*party) : kHint;
    m_field->setText(text);
    m_field->setAccessibleName(party ? text : kHint);
    // The style sheet colours the text by this property, but Qt does not apply its rules again
    // when a dynamic property changes. The unpolish and polish pair makes it do so; without them a
    // chosen name could keep the hint's colour.
    m_field->setProperty("hint", !party.has_value());
    m_field->style()->unpolish(m_field);
    m_field->style()->polish(m_field);
    m_clear->setVisible(party.has_value());
}

void CreditPartyDropdown::filter(const QString& search) {
    // Remembers which text m_shown answers, so that Enter can tell whether the list lags behind
    // the typing.
    m_filteredFor = search;
    m_shown = m_controller.payment()->searchCreditParties(search);
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_shown.size()));
    for (const Ledger& party : m_shown) {
        names.append(partyName(party));
    }
    // The chosen party's row (the same entry when the ids are equal), else the first.
    const std::optional<Ledger>& chosen = m_controller.payment()->creditParty();
    const auto same = std::find_if(m_shown.begin(), m_shown.end(),
                                   [&chosen](const Ledger& party) { return chosen && chosen->id == party.id; });
    // With three matches and the second one chosen the highlight is 1; with no chosen party among
    // them it is 0; with no match it is -1, which means no row.
    int highlighted = m_shown.empty() ? -1 : 0;
    if (same != m_shown.end()) {
        highlighted = static_cast<int>(same - m_shown.begin());
    }
    m_model->setStringList(names);
    // Setting the names resets the model, and a reset drops the view's current row, so the
    // highlight has to come after it.
    m_popup->setHighlightedRow(highlighted);
    if (highlighted >= 0) {
        m_popup->listView()->scrollTo(m_model->index(highlighted));
    }
}

void CreditPartyDropdown::choose(int row) {
    // Enter on an empty list arrives here as -1; the popup then stays open for another search.
    if (row < 0 || row >= static_cast<int>(m_shown.size())) {
        return;
    }
    // A copy, so the party stays valid even if m_shown is filled again before the controller is
    // done with it.
    const Ledger party = m_shown[static_cast<std::size_t>(row)];
    close();
    m_controller.setPaymentCreditParty(party);
    // The focus goes back to the button once the popup is closed, so the keyboard carries on from
    // where the list was opened.
    m_field->setFocus(Qt::PopupFocusReason);
}

bool CreditPartyDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_popup->searchField() || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int rows = m_model->rowCount();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Text typed a moment ago is applied before the choice, so Enter picks what was asked for.
        const QString search = m_popup->searchField()->text();
        if (search != m_filteredFor) {
            filter(search);
        }
        choose(m_popup->highlightedRow());
        // Enter is used up even when nothing was chosen, so it does not travel on from the search
        // field.
        return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Without rows the upper bound below would be -1, under the lower bound of 0.
        if (rows == 0) {
            return true;
        }
        const int step = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down ? 1 : -1;
        // The highlight stops at the ends and does not wrap: of five rows, Down on row 4 asks for
        // 5 and stays at 4, and Up on row 0 asks for -1 and stays at 0.
        const int row = qBound(0, m_popup->highlightedRow() + step, rows - 1);
        m_popup->setHighlightedRow(row);
        m_popup->listView()->scrollTo(m_model->index(row));
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kalvory
