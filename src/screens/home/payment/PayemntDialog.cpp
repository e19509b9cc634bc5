/*
 * Builds the modal dialog in which the counter's sale is paid, and starts the saving of it. The
 * constructor fixes the size, then stacks a header, a scrolling body of cards and a footer; the
 * build methods run once, and the editable fields are bound to the counter's payment state as they
 * are made. After that, two update methods refresh the customer fields and the footer buttons,
 * called once by the constructor and then by signals, while the balance card refreshes itself
 * through its own lambda. A press on a footer button hands the work to the counter, whose saving
 * and printing flags come back to lock the buttons.
 */
#include "screens/home/payment/PayemntDialog.h"

#include "printing/SalePrinter.h"
#include "screens/home/payment/ChequeCollectionCard.h"
#include "screens/home/payment/CreditPartyDropdown.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/payment/PaymentDialogStyle.h"
#include "screens/home/payment/PaymentModeList.h"
#include "screens/home/payment/UpiPaymentCard.h"
#include "widgets/Buttons.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"
#include "framework/Spawn.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

namespace {

constexpr int kLargeWidth = 1140;
constexpr int kLargeHeight = 820;
constexpr int kBodyMargin = 20;
constexpr int kTwoColumnWidth = 850; // the body's width inside its margin from which two columns fit
// The header and footer round their outer corners by one pixel less, since they sit inside the
// frame's 1px border.
constexpr int kRadius = 16;

const QString kNameHint = QStringLiteral("Enter customer name");
const QString kPhoneHint = QStringLiteral("Enter customer mobile");
const QString kPartyChosenHint = QStringLiteral("Clear credit party to enter customer");

// A small turning arc, shown in a footer button while a save runs.
class BusySpinner final : public QWidget {
public:
    explicit BusySpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(20, 20);
        // The spinner lies on top of a button, so mouse events over it have to pass through to
        // that button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(60);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees make a full turn, 720 ms at the 60 ms interval. The
            // modulo keeps the angle in 0 to 330.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer is tied to visibility, so a hidden spinner causes no wake-ups or repaints. Callers
    // only show or hide the widget; there is no separate start call.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree and counter-clockwise, so the negated start
        // angle makes the arc turn clockwise. The span is three quarters of a circle, and the 3px
        // inset keeps the 2.5px stroke with its round ends inside the 20px square.
        painter.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

QFrame* summaryRule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(theme::sheet(QStringLiteral("background: @dialogRule; border: none;")));
    return rule;
}

} // namespace

// Each side is worked out alone. A 1000 × 768 window gives 960 × 718, and a 420 × 540 window is
// raised to the minimum 400 × 500. From 1180 wide and 870 high the clamp already yields the
// largest size, so the dialog does not jump when the window reaches 1200 or 900.
QSize PayemntDialog::dialogSize(QSize windowSize) {
    const int width = windowSize.width() >= 1200 ? kLargeWidth : std::clamp(windowSize.width() - 40, 400, kLargeWidth);
    const int height =
        windowSize.height() >= 900 ? kLargeHeight : std::clamp(windowSize.height() - 50, 500, kLargeHeight);
    return {width, height};
}

// The order here matters: the modes are moved into the member before the body reads them, and the
// widgets exist before the update methods touch them. The controller is kept by reference and must
// outlive the dialog.
PayemntDialog::PayemntDialog(HomeController& controller, std::vector<Ledger> modes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_controller(controller), m_modes(std::move(modes)) {
    setObjectName(QStringLiteral("paymentDialog"));
    pressButtonsOnEnter(*this);
    setWindowTitle(QStringLiteral("Payment Details"));
    setAccessibleName(QStringLiteral("Payment Details"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground); // the corners outside the rounded frame
    // Must come before buildBody, which reads width() to choose between one and two columns. As
    // the size is fixed, that choice holds for the dialog's lifetime.
    setFixedSize(dialogSize(parent ? parent->window()->size() : QSize(kLargeWidth, kLargeHeight)));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("paymentDialogFrame"));
    // The rule names the frame by its object name because a bare declaration would also apply to
    // the widgets inside it. The header, body, footer and cards do the same.
    frame->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#paymentDialogFrame { background: @background; border: 1px solid @dialogBorder;"
                       " border-radius: %1px; }")
            .arg(kRadius)));
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    // Keeps the children off the frame's 1px border, which they would otherwise paint over.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    // Only the body has a stretch factor, so it takes the height left by the header and footer and
    // scrolls when its cards need more.
    layout->addWidget(buildBody(), 1);
    layout->addWidget(buildFooter());

    connect(m_controller.payment(), &SalePayment::creditPartyChanged, this, &PayemntDialog::updateCustomerFields);
    // The footer's labels and enabled state depend on several flags that change independently.
    // Each signal runs the same full refresh, so the order in which they arrive does not matter.
    connect(&m_controller, &HomeController::isSavingChanged, this, &PayemntDialog::updateFooter);
    connect(&m_controller, &HomeController::isEditingChanged, this, &PayemntDialog::updateFooter);
    connect(&m_controller, &HomeController::isConvertingOrderToInvoiceChanged, this, &PayemntDialog::updateFooter);
    // The counter may have no printer. updateFooter makes the same null test and then treats
    // printing as false.
    if (SalePrinter* printer = m_controller.salePrinter()) {
        // Save & Print keeps the dialog open until the receipt is out: seconds on a Bluetooth printer.
        connect(printer, &SalePrinter::printingChanged, this, &PayemntDialog::updateFooter);
    }
    // The signals report changes only, so the state that already holds at opening, such as a party
    // chosen earlier, has to be applied once by hand.
    updateCustomerFields();
    updateFooter();
}

void PayemntDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first amount field takes the keyboard; without one nothing does (the dialog keeps it, so
    // the counter's shortcuts still work).
    QLineEdit* first = m_modeList ? m_modeList->firstAmountField() : nullptr;
    // Both the list pointer and the field it returns may be null; either case leaves the focus on
    // the dialog itself.
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* PayemntDialog::buildHeader() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("paymentDialogHeader"));
    header->setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#paymentDialogHeader { background: white; border: none;"
                                    " border-bottom: 1px solid @panelBorder; border-top-left-radius: %1px;"
                                    " border-top-right-radius: %1px; }")
                         .arg(kRadius - 1)));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(24, 14, 14, 14);
    line->setSpacing(16);
    auto* title = paymentui::text(QStringLiteral("Payment Details"), header, 20, true);
    title->setObjectName(QStringLiteral("paymentDialogTitle"));
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(theme::css(theme::kAccent)));
    line->addWidget(title);
    // Worked out once: the cart cannot change while the modal dialog is open.
    auto* bill = paymentui::text(QStringLiteral("Bill Amount: ") + paymentui::amount3(m_controller.grandTotal()),
                                 header, 15, true);
    bill->setObjectName(QStringLiteral("billAmount"));
    bill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 4px 12px;"
                                       " font-size: 15px; font-weight: 700;")
                            .arg(theme::css(theme::kAccent), theme::css(theme::kPressTint)));
    line->addWidget(bill);
    line->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("paymentDialogClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(paymentui::icon(paymentui::Glyph::Close, theme::kDarkGrey));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(36, 36);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    line->addWidget(close);
    // Nothing is saved and the payment state stays with the counter for the next opening.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    return header;
}

// Puts the two card columns side by side or one below the other, inside a scroll area that moves
// only vertically.
QWidget* PayemntDialog::buildBody() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("paymentDialogBody"));
    // Lets the content follow the viewport's width; with the horizontal bar switched off, content
    // wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#paymentDialogBody { background: transparent; }") +
                          paymentui::scrollBarStyle());
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("paymentDialogContent"));
    content->setStyleSheet(
        QStringLiteral("QWidget#paymentDialogContent { background: %1; }").arg(theme::css(theme::kBackground)));
    QWidget* customer = buildCustomerColumn(content);
    QWidget* collection = buildCollectionColumn(content);
    // The margins are taken off first, so two columns need a dialog at least 890 wide. A 930 wide
    // window gives 890 − 40 = 850 and two columns; a 929 wide one gives 849 and a single column.
    const bool twoColumns = width() - 2 * kBodyMargin >= kTwoColumnWidth;
    // The casts give both branches the common base type, which the conditional operator cannot
    // find by itself from two sibling classes.
    QBoxLayout* layout = twoColumns ? static_cast<QBoxLayout*>(new QHBoxLayout(content))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(content));
    layout->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    layout->setSpacing(kBodyMargin);
    if (twoColumns) {
        // Top alignment leaves each column at its own height; without it the shorter one would be
        // stretched to match the taller.
        layout->addWidget(customer, 1, Qt::AlignTop);
        layout->addWidget(collection, 1, Qt::AlignTop);
    } else {
        layout->addWidget(customer);
        layout->addWidget(collection);
        // Takes up spare height below the cards so that they stay together at the top.
        layout->addStretch(1);
    }
    content->setProperty("columns", twoColumns ? 2 : 1);
    scroll->setWidget(content);
    return scroll;
}

// Dereferences payment() and upi() without a test, so the counter must have both before the dialog
// is created. Of the objects taken from the counter here, only the printer is treated as optional.
QWidget* PayemntDialog::buildCustomerColumn(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("customerColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildCustomerCard(column));

    QFrame* modes = paymentui::card(QStringLiteral("paymentModeCard"), column);
    paymentui::cardLayout(modes)->addWidget(paymentui::caption(QStringLiteral("PAYMENT MODE"), modes));
    // Kept in a member because showEvent later asks this list for the field that should receive
    // the keyboard.
    m_modeList = new PaymentModeList(*m_controller.payment(), m_modes, modes);
    paymentui::cardLayout(modes)->addWidget(m_modeList);
    layout->addWidget(modes);
    // Beside the amounts it follows: the customer scans while the UPI amount is typed.
    layout->addWidget(new UpiPaymentCard(*m_controller.upi(), column));

    layout->addWidget(buildBalanceCard(column));
    return column;
}

// The two line edits are kept in members so that updateCustomerFields can lock them when a credit
// party is chosen. The dropdown needs no such link: it works on the counter, and the counter's
// signal brings the change back here.
QWidget* PayemntDialog::buildCustomerCard(QWidget* parent) {
    QFrame* card = paymentui::card(QStringLiteral("customerCard"), parent);
    QVBoxLayout* layout = paymentui::cardLayout(card);
    layout->addWidget(paymentui::caption(QStringLiteral("CUSTOMER"), card));
    auto* names = new QHBoxLayout;
    names->setSpacing(12);
    m_customerName = paymentui::lineEdit(QStringLiteral("customerName"), kNameHint, card);
    bindLineEdit(*m_controller.customerNameController, *m_customerName);
    m_customerPhone = paymentui::lineEdit(QStringLiteral("customerPhone"), kPhoneHint, card);
    bindLineEdit(*m_controller.customerPhoneController, *m_customerPhone);
    names->addWidget(paymentui::labelled(QStringLiteral("CUSTOMER NAME"), m_customerName, card), 1);
    names->addWidget(paymentui::labelled(QStringLiteral("CUSTOMER PHONE"), m_customerPhone, card), 1);
    layout->addLayout(names);
    layout->addWidget(paymentui::fieldLabel(QStringLiteral("CREDIT PARTY (DR)"), card));
    layout->addWidget(new CreditPartyDropdown(m_controller, card));
    return card;
}

// Unlike the amount summary, which is filled once, this card stays live, because the balance moves
// while amounts are typed in the cards around it.
QWidget* PayemntDialog::buildBalanceCard(QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("creditBalanceCard"));
    card->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#creditBalanceCard { background: @creditFill; border: 1px solid @creditBorder;"
                       " border-radius: 12px; }")));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = paymentui::text(QStringLiteral("CREDIT PARTY BALANCE"), card, 13, true);
    title->setStyleSheet(
        theme::sheet(QStringLiteral("color: @creditText; font-size: 13px; font-weight: 700; letter-spacing: 1px;")));
    texts->addWidget(title);
    auto* note = paymentui::text(QStringLiteral("Amount pending from the credit party"), card, 12);
    note->setStyleSheet(theme::sheet(QStringLiteral("color: @creditNote; font-size: 12px;")));
    texts->addWidget(note);
    line->addLayout(texts, 1);
    auto* amount = paymentui::text(QString(), card, 20, true);
    amount->setObjectName(QStringLiteral("creditBalanceAmount"));
    amount->setStyleSheet(theme::sheet(QStringLiteral("color: @creditText; font-size: 20px; font-weight: 700;")));
    line->addWidget(amount);

    SalePayment* payment = m_controller.payment();
    // The lambda copies raw pointers. The card is the context object of every connection below, so
    // Qt drops them when the card is destroyed, and the label is its child and lives as long.
    const auto update = [payment, card, amount] {
        // With no balance to show, the whole card goes, not just the amount, and the column closes
        // up around the gap.
        card->setVisible(payment->hasCreditPartyBalance());
        const QString text = paymentui::amount3(payment->creditPartyBalance());
        amount->setText(text);
        amount->setAccessibleName(text);
    };
    // The list is deduced as one type, so each signal named in it must have the same signature.
    // One with other parameters needs its own connect call, as do the signals of the other sender
    // below.
    for (auto changed :
         {&SalePayment::creditPartyChanged, &SalePayment::paymentAmountsChanged, &SalePayment::pdcCollectionChanged}) {
        connect(payment, changed, card, update);
    }
    // What is owed moves with the bill too.
    connect(&m_controller, &HomeController::cartChanged, card, update);
    connect(&m_controller, &HomeController::billDiscountChanged, card, update);
    connect(&m_controller, &HomeController::roundOffChanged, card, update);
    // Sets the first text and visibility; until a signal arrives nothing else would.
    update();
    return card;
}

// The cheque card and the tender fields work on the counter's payment state, while the summary
// between them shows figures read once while it is built.
QWidget* PayemntDialog::buildCollectionColumn(QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("collectionColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new ChequeCollectionCard(*m_controller.payment(), column));
    layout->addWidget(buildSummaryCard(column));
    layout->addWidget(buildTenderCard(column));
    return column;
}

QWidget* PayemntDialog::buildSummaryCard(QWidget* parent) {
    QFrame* card = paymentui::card(QStringLiteral("amountSummaryCard"), parent);
    QVBoxLayout* layout = paymentui::cardLayout(card);
    layout->addWidget(paymentui::caption(QStringLiteral("AMOUNT SUMMARY"), card));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The order here is the order on screen. The values are copied as numbers while the card is
    // built, so a later change in the counter does not reach these labels.
    const std::pair<QString, double> rows[] = {
        {QStringLiteral("Gross Value"), m_controller.grossTotal()},
        {QStringLiteral("Item Discount"), m_controller.discountAmtTotal()},
        {QStringLiteral("Taxable Value"), m_controller.taxableTotal()},
        {QStringLiteral("Tax"), m_controller.taxTotal()},
        {QStringLiteral("Bill Discount"), m_controller.billDiscountAmount()},
        {QStringLiteral("Round Off"), m_controller.roundOff()},
    };
    int row = 0;
    for (const auto& [name, value] : rows) {
        grid->addWidget(paymentui::text(name, card), row, 0);
        auto* amount = paymentui::text(paymentui::amount3(value), card);
        amount->setObjectName(QStringLiteral("summaryValue"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(amount, row, 1);
        ++row;
    }
    // The loop leaves row at 6, so the rule takes row 6 across both columns, and the increment
    // puts the grand total in row 7.
    grid->addWidget(summaryRule(card), row++, 0, 1, 2);
    const QString totalStyle =
        QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(theme::css(theme::kAccent));
    auto* totalName = paymentui::text(QStringLiteral("Grand Total"), card, 18, true);
    totalName->setStyleSheet(totalStyle);
    grid->addWidget(totalName, row, 0);
    auto* total = paymentui::text(paymentui::amount3(m_controller.grandTotal()), card, 18, true);
    total->setObjectName(QStringLiteral("grandTotal"));
    total->setStyleSheet(totalStyle);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(total, row, 1);
    // The names take the spare width, which pushes the amounts to the right edge, where their
    // right alignment lines up the decimals.
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
    return card;
}

QWidget* PayemntDialog::buildTenderCard(QWidget* parent) {
    QFrame* card = paymentui::card(QStringLiteral("tenderCard"), parent);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    QLineEdit* collected =
        paymentui::lineEdit(QStringLiteral("collectedAmount"), QStringLiteral("COLLECTED AMOUNT"), card);
    collected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bindLineEdit(*m_controller.payment()->collectedAmountController, *collected);
    QLineEdit* balance = paymentui::lineEdit(QStringLiteral("balanceAmount"), QStringLiteral("BALANCE AMOUNT"), card);
    balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bindLineEdit(*m_controller.payment()->balanceAmountController, *balance);
    // Read-only stops typing alone; the program can still set the text, so the field can show what
    // the counter works out.
    balance->setReadOnly(true);
    line->addWidget(paymentui::labelled(QStringLiteral("COLLECTED AMOUNT"), collected, card), 1);
    line->addWidget(paymentui::labelled(QStringLiteral("BALANCE AMOUNT"), balance, card), 1);
    paymentui::cardLayout(card)->addLayout(line);
    return card;
}

// Returns the button together with its spinner, which sits in a layout inside the button and so is
// centred where the label would be. Clicks are connected by the caller, and the label, enabled
// state and spinner visibility are left to updateFooter.
PayemntDialog::FooterButton PayemntDialog::footerButton(const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could
    // then press one and start a save.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The minimum also keeps the button from collapsing when updateFooter blanks its label during
    // a save.
    button->setMinimumSize(150, 44);
    button->setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { background: @accent; color: white; border: none; border-radius: 8px;"
                                    " font-size: 15px; font-weight: 600; padding: 4px 18px; }"
                                    "QPushButton:focus { border: 2px solid @gold; }"
                                    "QPushButton:disabled { background: %1; }")
                         .arg(theme::css(theme::kAccent.lighter(160)))));
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new BusySpinner(button);
    spinner->setObjectName(QStringLiteral("busyIndicator"));
    // An explicit hide is needed: a child that was never hidden would appear, and start its timer,
    // as soon as the dialog is shown.
    spinner->hide();
    inside->addWidget(spinner, 0, Qt::AlignCenter);
    return {button, spinner};
}

// In order mode m_save keeps null pointers, and updateFooter skips such a button. Code that uses
// m_save elsewhere has to make the same test.
QWidget* PayemntDialog::buildFooter() {
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("paymentDialogFooter"));
    footer->setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#paymentDialogFooter { background: white; border: none;"
                                    " border-top: 1px solid @panelBorder; border-bottom-left-radius: %1px;"
                                    " border-bottom-right-radius: %1px; }")
                         .arg(kRadius - 1)));
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(24, 12, 24, 12);
    line->setSpacing(12);
    // The leading stretch pushes the buttons to the right edge, with print before save.
    line->addStretch(1);
    m_print = footerButton(QStringLiteral("printButton"), footer);
    line->addWidget(m_print.button);
    connect(m_print.button, &QPushButton::clicked, this, &PayemntDialog::print);
    // Orders are saved by printing them; whether a save button exists is settled here, once.
    if (!m_controller.isOrderMode()) {
        m_save = footerButton(QStringLiteral("saveButton"), footer);
        line->addWidget(m_save.button);
        connect(m_save.button, &QPushButton::clicked, this, [this] { spawn(m_controller.savePayment(), &lcUi); });
    }
    return footer;
}

// Both conditions are needed for an order. Editing in order mode still goes to saveAndPrintSale,
// as does any sale outside order mode.
void PayemntDialog::print() {
    // Decided on the press: a new sale in order mode is stored as an order.
    if (m_controller.isOrderMode() && !m_controller.isEditing()) {
        spawn(m_controller.saveOrderAndPrint(), &lcUi);
    } else {
        spawn(m_controller.saveAndPrintSale(), &lcUi);
    }
}

// Runs at construction and at each change of credit party, and sets every property both ways, so
// clearing the party fully restores the fields. It leaves their text alone.
void PayemntDialog::updateCustomerFields() {
    // Choosing a party emptied both fields; while it stays chosen the customer is the party.
    const bool party = m_controller.payment()->creditParty().has_value();
    const std::pair<QLineEdit*, QString> fields[] = {{m_customerName, kNameHint}, {m_customerPhone, kPhoneHint}};
    for (const auto& [edit, hint] : fields) {
        if (!edit) {
            continue;
        }
        // Read-only rather than disabled, so the fields can still take focus and have their hint
        // read out.
        edit->setReadOnly(party);
        edit->setPlaceholderText(party ? kPartyChosenHint : hint);
        // The longer hint fits a half-width field in the smaller type.
        edit->setProperty("compact", party);
        // Qt does not re-evaluate style sheet selectors when a dynamic property changes. Taking
        // the style off and putting it back makes the new "compact" value count.
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
        edit->setAccessibleName(party ? kPartyChosenHint : hint);
    }
}

// Recomputes the whole footer from the counter's flags and remembers nothing between calls, so it
// may be called at any time and any number of times.
void PayemntDialog::updateFooter() {
    const bool saving = m_controller.isSaving();
    const bool printing = m_controller.salePrinter() && m_controller.salePrinter()->isPrinting();
    // busy is passed per button and only replaces the label with the spinner. Enabling uses the
    // shared flags, so both buttons lock together even when just one of them spins.
    const auto show = [&](const FooterButton& footer, const QString& label, bool busy) {
        if (!footer.button) {
            return;
        }
        // "&" would otherwise mark a mnemonic ("Save & Print").
        footer.button->setText(busy ? QString() : QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        footer.button->setAccessibleName(label);
        // The accessible name stays the plain label while the visible text is blank, and the
        // description tells a screen reader that the wait is for the printer.
        footer.button->setAccessibleDescription(busy && printing ? QStringLiteral("Printing…") : QString());
        footer.button->setEnabled(!saving && !printing);
        footer.busy->setVisible(busy);
    };
    // Converting is tested first, so it wins when the counter reports editing as well.
    const QString printLabel = m_controller.isConvertingOrderToInvoice() ? QStringLiteral("Invoice & Print")
                               : m_controller.isEditing()                ? QStringLiteral("Update & Print")
                                                                         : QStringLiteral("Save & Print");
    // While a save runs, both buttons spin. Once saving has ended and the receipt is still
    // printing, only the print button spins, and the save button shows its label but stays
    // disabled.
    show(m_print, printLabel, saving || printing);
    show(m_save, m_controller.isEditing() ? QStringLiteral("Update") : QStringLiteral("Save"), saving);
}

} // namespace kalvory
