/*
 * Builds a row of widgets for each payment mode that has an amount field, and keeps the rows in
 * step with SalePayment, which holds the amounts and the choice of full-payment mode. The rows are
 * thrown away and built again when the payment announces new amount fields, and the radios are set
 * again when the full-payment mode changes. Clicks and keys travel the other way: they become a
 * row index that is passed to the payment, whose signals then refresh the view. Modes, fields and
 * focus handles are matched by position alone, so their order must agree.
 */
#include "screens/home/payment/PaymentModeList.h"

#include "screens/home/payment/SalePayment.h"
#include "screens/home/payment/PaymentDialogStyle.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

constexpr int kRadioWidth = 26;

QString modeName(const Ledger& mode) { return mode.name ? QString::fromStdString(*mode.name) : QString(); }

// The name takes at most two lines and is cut short with an ellipsis beyond them.
class ModeNameLabel final : public QLabel {
public:
    // The label starts without visible text. The full name goes to the tooltip and the accessible
    // name, and the text itself is set once resizeEvent knows the width.
    ModeNameLabel(QString name, QWidget* parent) : QLabel(parent), m_name(std::move(name)) {
        setAccessibleName(m_name);
        setToolTip(m_name);
        setWordWrap(true);
        setStyleSheet(theme::sheet(QStringLiteral("color: @text; font-size: 14px; font-weight: 600;")));
        // The text's own width hint is ignored, so the row's stretch factors decide the width and
        // a long name cannot squeeze the amount field.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMaximumHeight(fontMetrics().lineSpacing() * 2 + 6);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(elided(width()));
    }

private:
    QString elided(int width) const {
        const QFontMetrics metrics(font());
        if (width <= 0 || metrics.horizontalAdvance(m_name) <= width) {
            return m_name;
        }
        // Fill the first line with whole words (or as many characters as fit), elide the rest.
        QString first;
        int cut = 0;
        for (int i = 1; i <= m_name.size(); ++i) {
            if (metrics.horizontalAdvance(m_name.left(i)) > width) {
                break;
            }
            cut = i;
        }
        // One character past the cut is searched too, so a word that ends exactly at the cut stays
        // whole. With "Credit Card Machine", 11 fitting characters keep "Credit Card" on the first
        // line, while 10 end inside "Card" and move the cut back to the space at 6.
        const int space = m_name.left(cut + 1).lastIndexOf(QLatin1Char(' '));
        if (space > 0 && cut < m_name.size()) {
            cut = space;
        }
        first = m_name.left(cut).trimmed();
        const QString rest = m_name.mid(cut).trimmed();
        return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
    }

    QString m_name;
};

} // namespace

PaymentModeList::PaymentModeList(SalePayment& payment, std::vector<Ledger> modes, QWidget* parent)
    : QWidget(parent), m_payment(payment), m_modes(std::move(modes)), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("paymentModeList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The amount fields are rebuilt when a stored sale is loaded; the rows follow.
    connect(&m_payment, &SalePayment::paymentControllersChanged, this, &PaymentModeList::rebuild);
    connect(&m_payment, &SalePayment::fullPaymentModeIdChanged, this, &PaymentModeList::updateRadios);
}

QLineEdit* PaymentModeList::firstAmountField() const { return m_rows.empty() ? nullptr : m_rows.front().field.data(); }

void PaymentModeList::rebuild() {
    // The rows go first, so a key press that still reaches an old field finds no match in rowOf
    // and gets the default handling.
    m_rows.clear();
    if (m_rowsBox) {
        // deleteLater keeps the old box alive until control returns to the event loop, so it is
        // hidden to keep two sets of rows from showing until then.
        m_rowsBox->hide();
        m_rowsBox->deleteLater();
    }
    m_rowsBox = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    m_layout->addWidget(m_rowsBox);

    if (m_modes.empty()) {
        auto* none = paymentui::text(QStringLiteral("No payment modes available"), m_rowsBox);
        none->setObjectName(QStringLiteral("noPaymentModes"));
        none->setStyleSheet(theme::sheet(QStringLiteral("color: @mutedText; font-size: 14px;")));
        rows->addWidget(none);
        return;
    }
    const QList<TextField*>& fields = m_payment.paymentAmountControllers();
    const QList<FocusHandle*>& focuses = m_payment.paymentAmountFocuses();
    for (std::size_t i = 0; i < m_modes.size(); ++i) {
        const Ledger& mode = m_modes[i];
        const int index = static_cast<int>(i);
        // Both lists are checked because SalePayment::reset empties the fields but keeps the focus
        // handles. Once one position is past the end, the later ones are too, so an index into
        // m_rows stays equal to the index into m_modes.
        if (index >= fields.size() || index >= focuses.size()) {
            continue; // nothing to bind the row to
        }
        auto* row = new QWidget(m_rowsBox);
        row->setObjectName(QStringLiteral("paymentModeRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new ModeNameLabel(modeName(mode), row), 3);

        QLineEdit* field = paymentui::lineEdit(QStringLiteral("paymentAmount"), modeName(mode), row);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setProperty("row", index);
        bindLineEdit(*fields[index], *field);
        bindFocus(*focuses[index], *field);
        field->installEventFilter(this);
        line->addWidget(field, 4);

        QRadioButton* radio = nullptr;
        // A full payment is recorded under the mode's id, so a mode without one gets no radio and
        // its pointer in the row stays null.
        if (mode.id) {
            radio = new QRadioButton(row);
            radio->setObjectName(QStringLiteral("fullPaymentRadio"));
            radio->setAccessibleName(modeName(mode));
            radio->setAccessibleDescription(QStringLiteral("Full payment"));
            radio->setToolTip(QStringLiteral("Full payment"));
            radio->setAutoExclusive(false); // the payment decides which one is on
            radio->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 18px; height: 18px; }"));
            radio->setFixedWidth(kRadioWidth);
            // clicked comes from the user and not from setChecked, so updateRadios cannot set off
            // another choice.
            connect(radio, &QRadioButton::clicked, this, [this, index] { chooseFullPayment(index); });
            line->addWidget(radio);
        } else {
            // Keeps the amount fields of all rows the same width.
            auto* gap = new QWidget(row);
            gap->setFixedWidth(kRadioWidth);
            line->addWidget(gap);
        }
        rows->addWidget(row);
        m_rows.push_back({field, radio, mode.id});
    }
    updateRadios();
}

void PaymentModeList::updateRadios() {
    const std::optional<std::int64_t> full = m_payment.fullPaymentModeId();
    for (const Row& row : m_rows) {
        if (row.radio) {
            row.radio->setChecked(full && row.modeId == full);
        }
    }
}

void PaymentModeList::chooseFullPayment(int index) {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) {
        return;
    }
    const std::optional<std::int64_t> id = m_rows[static_cast<std::size_t>(index)].modeId;
    // The radio acts as Enter in the field does: on gives the mode the whole bill, choosing the one
    // that is already on takes it back.
    if (id) {
        // With a bill of 250, the first click gives this mode 250 and empties the other rows; a
        // second click on the same radio leaves every row empty.
        m_payment.setFullPaymentMode(index, *id, m_payment.grandTotal());
    }
    // The click has already flipped the radio by itself, so the radios are set again from the
    // payment's own state.
    updateRadios();
}

int PaymentModeList::rowOf(const QObject* field) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].field == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool PaymentModeList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int index = rowOf(watched);
    if (index < 0) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // The four keys never reach the field; a held key acts once.
    if (key->isAutoRepeat()) {
        return true;
    }
    // Down on the last row and Up on the first move nothing, but the key is still consumed.
    if (key->key() == Qt::Key_Down) {
        m_payment.focusNextPaymentAmount(index);
    } else if (key->key() == Qt::Key_Up) {
        m_payment.focusPreviousPaymentAmount(index);
    } else if (const std::optional<std::int64_t> id = m_rows[static_cast<std::size_t>(index)].modeId) {
        // For a mode without an id Enter does nothing, and it is still kept from the field.
        m_payment.setFullPaymentMode(index, *id, m_payment.grandTotal());
    }
    return true;
}

} // namespace kalvory
