/*
 * Shows as much of the cheque collection as the sale's payment allows: a hint without a credit
 * party, else the party's row and, when asked for, the form. The card keeps no state of its own:
 * the button and the bound fields act on the payment, and its three change signals all lead to
 * update, which reads everything again. The date field works differently from the others, as
 * eventFilter turns a click or a key on it into a call of the payment's date picker.
 */
#include "screens/home/payment/ChequeCollectionCard.h"

#include "screens/home/payment/SalePayment.h"
#include "screens/home/payment/PaymentDialogStyle.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"
#include "framework/Spawn.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

const QString kAddCheque = QStringLiteral("Add Cheque");
const QString kClose = QStringLiteral("Close");

} // namespace

ChequeCollectionCard::ChequeCollectionCard(SalePayment& payment, QWidget* parent) : QFrame(parent), m_payment(payment) {
    setObjectName(QStringLiteral("collectionCard"));
    setStyleSheet(theme::sheet(QStringLiteral(
        "QFrame#collectionCard { background: white; border: 1px solid @panelBorder; border-radius: 12px; }")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(paymentui::caption(QStringLiteral("COLLECTION"), this));

    m_noParty = paymentui::text(
        QStringLiteral("Select a credit party above to record a cheque / PDC collection against this sale."), this);
    m_noParty->setObjectName(QStringLiteral("collectionNoParty"));
    m_noParty->setWordWrap(true);
    m_noParty->setStyleSheet(theme::sheet(QStringLiteral("color: @mutedText; font-size: 13px;")));
    layout->addWidget(m_noParty);

    // Name and button share one widget, so update hides or shows them with a single call.
    m_partyRow = new QWidget(this);
    auto* partyLine = new QHBoxLayout(m_partyRow);
    partyLine->setContentsMargins(0, 0, 0, 0);
    m_partyName = paymentui::text(QString(), m_partyRow, 15, true);
    m_partyName->setObjectName(QStringLiteral("collectionPartyName"));
    partyLine->addWidget(m_partyName, 1);
    m_toggle = new QPushButton(m_partyRow);
    m_toggle->setObjectName(QStringLiteral("chequeToggle"));
    // A push button in a dialog is auto-default, so Enter pressed in another field could click it
    // and open or close the form.
    m_toggle->setAutoDefault(false);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setMinimumHeight(34);
    m_toggle->setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { background: white; color: @accent; border: 1px solid @accent;"
                                    " border-radius: 6px; padding: 4px 12px; font-weight: 600; }"
                                    "QPushButton:disabled { color: @disabledText; border-color: @disabledBorder; }"
                                    "QPushButton:focus { border: 2px solid @accent; }")));
    partyLine->addWidget(m_toggle);
    layout->addWidget(m_partyRow);

    // The cheque form: two lines of two fields, each under its label.
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("chequeForm"));
    auto* grid = new QGridLayout(m_form);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    m_date = paymentui::lineEdit(QStringLiteral("pdcDate"), QStringLiteral("PDC DATE"), m_form);
    m_date->setPlaceholderText(QStringLiteral("dd-mm-yyyy"));
    bindLineEdit(*m_payment.pdcDateController, *m_date);
    // Read-only stops typing but not setText, so the binding can still fill the field.
    m_date->setReadOnly(true); // filled by the date picker only
    m_date->setCursor(Qt::PointingHandCursor);
    m_date->addAction(paymentui::icon(paymentui::Glyph::Calendar, theme::kAccent), QLineEdit::TrailingPosition);
    // A line edit has no clicked signal; the filter sees the field's events before the field
    // itself does.
    m_date->installEventFilter(this);
    struct Field {
        const char* name;
        QString label;
        QString hint;
        TextField* model;
    };
    const Field fields[] = {
        {"pdcAmount", QStringLiteral("AMOUNT"), QStringLiteral("Amount"), m_payment.pdcAmountController},
        {"pdcBankName", QStringLiteral("BANK NAME"), QStringLiteral("Enter bank name"),
         m_payment.pdcBankNameController},
        {"pdcChequeNo", QStringLiteral("CHEQUE NO"), QStringLiteral("Enter cheque number"),
         m_payment.pdcChequeNoController},
    };
    grid->addWidget(paymentui::labelled(QStringLiteral("PDC DATE"), m_date, m_form), 0, 0);
    // The date took cell 0, so counting goes on from 1, with row cell / 2 and column cell % 2: the
    // amount lands at (0, 1), the bank name at (1, 0) and the cheque number at (1, 1). A further
    // field would start a third line.
    int cell = 1;
    for (const Field& field : fields) {
        QLineEdit* edit = paymentui::lineEdit(QString::fromLatin1(field.name), field.hint, m_form);
        edit->setPlaceholderText(field.hint);
        bindLineEdit(*field.model, *edit);
        grid->addWidget(paymentui::labelled(field.label, edit, m_form), cell / 2, cell % 2);
        ++cell;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_form);

    connect(m_toggle, &QPushButton::clicked, this, [this] {
        // update already disables the button once a cheque is recorded. The same rule is held
        // here, so a click can never close the form over a recorded cheque.
        if (!m_payment.pdcCollection()) {
            m_payment.togglePdcForm();
        }
    });
    connect(&m_payment, &SalePayment::creditPartyChanged, this, &ChequeCollectionCard::update);
    connect(&m_payment, &SalePayment::pdcCollectionChanged, this, &ChequeCollectionCard::update);
    connect(&m_payment, &SalePayment::showPdcFormChanged, this, &ChequeCollectionCard::update);
    // The payment may have a party or an open form already, so the card is drawn once without
    // waiting for a signal. This must come last: the widget pointers have no value until they are
    // assigned above.
    update();
}

// This name hides QWidget::update(), so a bare update() in this class refreshes the card's
// contents instead of asking for a repaint. It sets everything from the payment's present state,
// so running it several times for one change does no harm.
void ChequeCollectionCard::update() {
    const std::optional<Ledger>& party = m_payment.creditParty();
    m_noParty->setVisible(!party);
    m_partyRow->setVisible(party.has_value());
    // The payment's flag alone is not enough: with no party the form stays hidden even while the
    // flag is set.
    const bool formOpen = party && m_payment.showPdcForm();
    m_form->setVisible(formOpen);
    if (party) {
        // A party's name is optional; a missing one shows as empty text.
        const QString name = party->name ? QString::fromStdString(*party->name) : QString();
        m_partyName->setText(name);
        m_partyName->setAccessibleName(name);
    }
    const QString label = m_payment.showPdcForm() ? kClose : kAddCheque;
    m_toggle->setText(label);
    m_toggle->setAccessibleName(label);
    // A recorded cheque keeps its form open until its amount is cleared.
    m_toggle->setEnabled(!m_payment.pdcCollection().has_value());
    // This has to follow setEnabled, because the colour is chosen from isEnabled(). The style
    // sheet's disabled rule recolours only the text and the border, not the icon.
    m_toggle->setIcon(paymentui::icon(m_payment.showPdcForm() ? paymentui::Glyph::Minus : paymentui::Glyph::Plus,
                                      m_toggle->isEnabled() ? theme::kAccent : theme::kDisabledText));
}

bool ChequeCollectionCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_date) {
        // The release of whichever mouse button opens the picker. Space, Return and Enter do the
        // same from the keyboard, while other keys, Tab among them, pass on so that the field can
        // be left.
        bool open = event->type() == QEvent::MouseButtonRelease;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            open = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (open) {
            spawn(m_payment.pickPdcDate(), &lcUi);
            // The event ends here; an Enter passed on could also press the dialog's default
            // button.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace kalvory
