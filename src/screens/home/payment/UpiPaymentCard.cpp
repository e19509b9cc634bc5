/*
 * Lays out a QR code beside the amount and payee, and redraws them from the current request of
 * CounterUpi. The same refresh runs once at construction and again on each requestChanged signal,
 * so the card keeps no copy of the request and hides itself when there is nothing to scan.
 */
#include "screens/home/payment/UpiPaymentCard.h"

#include "screens/home/payment/CounterUpi.h"
#include "screens/home/payment/PaymentDialogStyle.h"
#include "widgets/UpiQrCode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kalvory {

namespace {
// Small enough to stay in view under the payment modes in a 768-high window, large enough for a
// phone held over the counter.
constexpr int kCodeSide = 168;
} // namespace

UpiPaymentCard::UpiPaymentCard(CounterUpi& upi, QWidget* parent) : QFrame(parent), m_upi(upi) {
    setObjectName(QStringLiteral("upiPaymentCard"));
    QFrame* card = paymentui::card(QStringLiteral("upiPaymentCardFrame"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    m_code = new UpiQrCode(card);
    // The caption is switched off inside the code because showRequest puts the same text in the
    // amount label beside it.
    m_code->setCaptionShown(false);
    m_code->setFixedSize(kCodeSide, kCodeSide);
    line->addWidget(m_code);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(paymentui::caption(QStringLiteral("UPI"), card));
    m_amount = paymentui::text(QString(), card, 16, true);
    m_amount->setObjectName(QStringLiteral("upiPaymentAmount"));
    m_amount->setWordWrap(true);
    texts->addWidget(m_amount);
    m_payee = paymentui::text(QString(), card, 13);
    m_payee->setObjectName(QStringLiteral("upiPayee"));
    m_payee->setWordWrap(true);
    texts->addWidget(m_payee);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    paymentui::cardLayout(card)->addLayout(line);
    connect(&m_upi, &CounterUpi::requestChanged, this, &UpiPaymentCard::showRequest);
    // The signal reports only later changes, so the request that already exists is shown here.
    showRequest();
}

void UpiPaymentCard::showRequest() {
    const std::optional<UpiPaymentRequest>& request = m_upi.request();
    if (request) {
        m_code->setRequest(QString::fromStdString(request->payload), request->payee, request->amount);
    } else {
        m_code->clear();
    }
    // The caption is read from the code widget, so this must come after setRequest or clear.
    m_amount->setText(m_code->caption());
    m_payee->setText(request ? request->payee : QString());
    // A request alone is not enough: the card also stays hidden when the code widget has no symbol
    // for it.
    setVisible(request.has_value() && !m_code->symbol().isNull());
}

} // namespace kalvory
