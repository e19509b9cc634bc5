#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace kalvory {

// A UPI payment QR code on screen, with "Scan to pay ₹<amount> by UPI" under it: the symbol the
// receipt printer draws (the same encoder, the same quiet zone), scaled dot for dot to the room it
// has. Its accessible name says what it is; the description names the payee and the amount, for
// a screen reader cannot read the code.
class UpiQrCode final : public QWidget {
    Q_OBJECT
public:
    explicit UpiQrCode(QWidget* parent = nullptr, int captionPx = 15);

    // Shows the code of `payload`; an empty payload (or one too long for a QR symbol) shows none.
    void setRequest(const QString& payload, const QString& payee, double amount);
    void clear();
    // The caption under the code (on unless switched off, for a card that says it beside it).
    void setCaptionShown(bool shown);
    // The caption's text for the code shown; empty when there is none.
    QString caption() const;
    // The symbol with its quiet zone, one pixel per module dot: null when there is none.
    const QImage& symbol() const { return m_symbol; }
    const QString& payload() const { return m_payload; }

    // "Scan to pay ₹1278.00 to Kalvory Stores by UPI".
    static QString describe(const QString& payee, double amount);

private:
    class Symbol;

    Symbol* m_picture = nullptr;
    QLabel* m_caption = nullptr;
    bool m_captionShown = true;
    QImage m_symbol;
    QString m_payload;
};

} // namespace kalvory
