#include "screens/home/dialogs/SaleCounterDialogs.h"

#include "screens/home/dialogs/QuantityDialogController.h"
#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kalvory::saledialogs {

namespace {

constexpr int kQuantityRejected = QDialog::Rejected;
constexpr int kWithoutBatch = 2; // the close button of the batch dialog
constexpr int kFirstRow = 100;   // a chosen row is kFirstRow + its index

QString price2(double value) { return QString::number(value, 'f', 2); }

QLabel* label(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    l->setAccessibleName(text);
    if (!style.isEmpty()) {
        l->setStyleSheet(theme::sheet(style));
    }
    return l;
}

// The frame of every counter dialog, drawn like the payment dialog's: no window-manager frame (a
// PC without one shows the same dialog), a white card with a rounded border, and a header with
// the title in the accent colour over a thin rule. `body` takes the dialog's content.
struct Framed {
    QDialog* dialog = nullptr;
    QHBoxLayout* header = nullptr;
    QVBoxLayout* body = nullptr;
};

constexpr int kRadius = 12;

Framed framedDialog(QWidget* parent, const QString& objectName, const QString& title, const Dimensions& dimensions,
                    Qt::WindowFlags kind = Qt::Dialog) {
    Framed f;
    f.dialog = new QDialog(parent, kind | Qt::FramelessWindowHint);
    pressButtonsOnEnter(*f.dialog);
    f.dialog->setObjectName(objectName);
    f.dialog->setWindowTitle(title);
    f.dialog->setAccessibleName(title);
    f.dialog->setAttribute(Qt::WA_TranslucentBackground); // the corners outside the rounded card
    auto* outer = new QVBoxLayout(f.dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(f.dialog);
    card->setObjectName(QStringLiteral("counterDialogFrame"));
    card->setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#counterDialogFrame { background: white; border: 1px solid @dialogBorder;"
                                    " border-radius: %1px; }")
                         .arg(kRadius)));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QFrame(card);
    header->setObjectName(QStringLiteral("counterDialogHeader"));
    header->setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#counterDialogHeader { background: white; border: none;"
                                    " border-bottom: 1px solid @panelBorder; border-top-left-radius: %1px;"
                                    " border-top-right-radius: %1px; } QLabel { background: transparent; }")
                         .arg(kRadius - 1)));
    f.header = new QHBoxLayout(header);
    f.header->setContentsMargins(20, 12, 12, 12);
    f.header->setSpacing(10);
    auto* titleText = new CustomText(title, dimensions.font16() + 2, header, theme::kAccent, QFont::Bold);
    titleText->setObjectName(QStringLiteral("dialogTitle"));
    f.header->addWidget(titleText, 1);
    column->addWidget(header);
    auto* content = new QWidget(card);
    f.body = new QVBoxLayout(content);
    f.body->setContentsMargins(20, 14, 20, 18);
    f.body->setSpacing(10);
    column->addWidget(content, 1);
    return f;
}

// A small line icon drawn in `colour`, for the few the icon themes do not have.
enum class Glyph { Cart, Cross, Arrow, Blocked };
QIcon drawnIcon(Glyph glyph, const QColor& colour, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * 2 / 24.0, size * 2 / 24.0); // drawn on a 24-unit grid
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (glyph == Glyph::Cross) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (glyph == Glyph::Arrow) {
        p.drawLine(QPointF(4, 12), QPointF(19, 12));
        const QPointF head[] = {QPointF(13, 6), QPointF(19, 12), QPointF(13, 18)};
        p.drawPolyline(head, 3);
    } else if (glyph == Glyph::Blocked) {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(6, 18), QPointF(18, 6));
    } else {
        QPainterPath basket;
        basket.moveTo(2, 3);
        basket.lineTo(5, 3);
        basket.lineTo(7.5, 15);
        basket.lineTo(18.5, 15);
        basket.lineTo(21, 6.5);
        basket.lineTo(6, 6.5);
        p.drawPath(basket);
        p.setBrush(colour);
        p.drawEllipse(QPointF(9, 19.5), 1.6, 1.6);
        p.drawEllipse(QPointF(17, 19.5), 1.6, 1.6);
    }
    p.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// The header's close button: the theme's cross, or a drawn one.
QPushButton* closeButton(const QString& objectName, QWidget* parent) {
    auto* close = new QPushButton(parent);
    close->setObjectName(objectName);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    QIcon icon = theme::tintedIcon(QStringLiteral("window-close"), theme::kDarkGrey, 20);
    close->setIcon(icon.isNull() ? drawnIcon(Glyph::Cross, theme::kDarkGrey, 20) : icon);
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(36, 36);
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoDefault(false);
    close->setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; background: transparent; }"
                                    " QPushButton:hover, QPushButton:focus { background: @pressTint; }")));
    return close;
}

// Text cut to at most two lines at the width the label is given, the second ending in an ellipsis
// when the text goes on; the whole text stays its accessible name and tool tip.
class TwoLineLabel final : public QLabel {
public:
    TwoLineLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        setAccessibleName(text);
        setToolTip(text);
        setWordWrap(false);
        setFixedHeight(fontMetrics().lineSpacing() * 2 + 2);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel::setText(text);
    }
    QSize minimumSizeHint() const override { return {40, height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) / 2 + 40, height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QLabel::setText(cut(contentsRect().width()));
    }

private:
    QString cut(int width) const {
        if (width <= 0) {
            return m_full;
        }
        QTextLayout layout(m_full, font());
        layout.beginLayout();
        QStringList lines;
        int consumed = 0;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            consumed = line.textStart() + line.textLength();
            lines.append(m_full.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (consumed < m_full.size() && !lines.isEmpty()) {
            lines.last() = fontMetrics().elidedText(lines.last() + QStringLiteral(" ") + m_full.mid(consumed).trimmed(),
                                                    Qt::ElideRight, width);
        }
        return lines.join(QLatin1Char('\n'));
    }

    QString m_full;
};

// A batch as a card. In the batch choice dialog a price shows only when it is above 0 (the
// others cannot be chosen); in the read-only list whenever it is not 0.
QWidget* batchCard(const BatchRow& row, bool inList, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("batchRow"));
    const bool priced = inList ? row.price != 0.0 : row.price > 0.0;
    card->setStyleSheet(theme::sheet(
        row.selected ? QStringLiteral("QFrame#batchRow { border: 2px solid @success; border-radius: 8px; }")
                     : QStringLiteral("QFrame#batchRow { border: 1px solid @neutralBorder; border-radius: 8px; }")));
    auto* layout = new QHBoxLayout(card);
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(row.name, card, QStringLiteral("font-weight: bold;")));
    texts->addWidget(label(QStringLiteral("MRP: ₹") + row.mrp, card));
    QLabel* price =
        priced ? label(QStringLiteral("Selling Price: ₹") + price2(row.price), card, QStringLiteral("color: @success;"))
               : label(QStringLiteral("No price for selected unit"), card, QStringLiteral("color: @error;"));
    price->setObjectName(QStringLiteral("batchPrice"));
    texts->addWidget(price);
    layout->addLayout(texts, 1);
    if (!inList) {
        // Which rows can be chosen, also for those who do not read the red or green text.
        auto* mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("batchMark"));
        mark->setProperty("glyph", priced ? QStringLiteral("arrow") : QStringLiteral("blocked"));
        mark->setPixmap(drawnIcon(priced ? Glyph::Arrow : Glyph::Blocked, priced ? theme::kSuccess : theme::kError, 22)
                            .pixmap(22, 22));
        layout->addWidget(mark);
    }
    if (row.selected) {
        layout->addWidget(
            label(QStringLiteral("SELECTED"), card, QStringLiteral("color: @success; font-weight: bold;")));
    }
    return card;
}

} // namespace

QCoro::Task<std::optional<double>> askQuantity(QWidget* parent, const Dimensions& dimensions,
                                               QuantityDialogController& form, QString itemLine) {
    // A click outside does not close it: only Escape, or a quantity.
    const Framed f =
        framedDialog(parent, QStringLiteral("quantityDialog"), QStringLiteral("Enter Quantity"), dimensions);
    QDialog* dialog = f.dialog;
    dialog->setModal(true);
    auto* cart = new QLabel(dialog);
    cart->setObjectName(QStringLiteral("quantityIcon"));
    cart->setPixmap(drawnIcon(Glyph::Cart, theme::kAccent, 22).pixmap(22, 22));
    f.header->insertWidget(0, cart);
    auto* item = new TwoLineLabel(itemLine, dialog);
    item->setObjectName(QStringLiteral("quantityItem"));
    item->setStyleSheet(QStringLiteral("color: @darkGrey;"));
    f.body->addWidget(item);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("quantityField"));
    edit->setPlaceholderText(QStringLiteral("Enter quantity"));
    edit->setAccessibleName(QStringLiteral("Enter quantity"));
    edit->setMinimumHeight(40);
    theme::styleField(edit, "dialog");
    bindLineEdit(*form.quantityController, *edit);
    bindFocus(*form.quantityFocus, *edit);
    f.body->addWidget(edit);
    auto* error = label(QString(), dialog, QStringLiteral("color: @error;"));
    error->setObjectName(QStringLiteral("quantityError"));
    error->setVisible(false);
    f.body->addWidget(error);
    QObject::connect(&form, &QuantityDialogController::errorMessageChanged, error, [error](const QString& message) {
        error->setText(message);
        error->setAccessibleName(message);
        error->setVisible(!message.isEmpty());
    });
    auto* ok = new CustomElevatedButton(QStringLiteral("OK"), QSize(110, 38), 8, dialog);
    ok->setObjectName(QStringLiteral("quantityOk"));
    ok->setAutoDefault(false);
    f.body->addSpacing(4);
    f.body->addWidget(ok, 0, Qt::AlignRight);

    std::optional<double> result;
    QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.validateAndSubmit(); });
    QObject::connect(edit, &QLineEdit::returnPressed, &form, [&form] { form.validateAndSubmit(); });
    QObject::connect(&form, &QuantityDialogController::submitted, dialog, [dialog, &result](double quantity) {
        result = quantity;
        dialog->accept();
    });
    dialog->setFixedWidth(400);
    dialog->adjustSize(); // its final size, so that it opens centred over the window
    dialog->open();
    edit->setFocus();
    edit->selectAll(); // the proposed quantity: Enter takes it, the first key typed replaces it
    // The dialog goes only after the awaited signal was delivered through its own queue.
    const int code = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (code == kQuantityRejected) {
        co_return std::nullopt;
    }
    co_return result;
}

QCoro::Task<std::optional<BatchChoice>> chooseBatch(QWidget* parent, const Dimensions& dimensions, QString itemLine,
                                                    std::vector<BatchRow> rows) {
    const Framed f = framedDialog(parent, QStringLiteral("batchDialog"), QStringLiteral("Select Batch"), dimensions);
    QDialog* dialog = f.dialog;
    dialog->setModal(true);
    dialog->setFixedWidth(550);
    QPushButton* close = closeButton(QStringLiteral("batchDialogClose"), dialog);
    f.header->addWidget(close);
    f.body->addWidget(label(itemLine, dialog, QStringLiteral("color: @darkGrey;")));
    auto* list = new QVBoxLayout;
    list->setSpacing(10);
    QPushButton* firstPriced = nullptr;
    QWidget* lastStop = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* button = new QPushButton(dialog);
        button->setObjectName(QStringLiteral("batchChoice"));
        button->setAccessibleName(rows[i].name);
        button->setStyleSheet(theme::sheet(
            QStringLiteral("QPushButton#batchChoice { border: none; background: transparent; }"
                           " QPushButton#batchChoice:focus { background: @pressTint; border-radius: 8px; }")));
        auto* inner = new QVBoxLayout(button);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(batchCard(rows[i], false, button));
        button->setMinimumHeight(90);
        button->setEnabled(rows[i].price > 0.0); // a batch without a price cannot be chosen
        if (button->isEnabled()) {
            button->setCursor(Qt::PointingHandCursor);
            firstPriced = firstPriced ? firstPriced : button;
        }
        // Tab goes down the rows, and only then to Close (which adds the item without a batch).
        if (lastStop) {
            QWidget::setTabOrder(lastStop, button);
        }
        lastStop = button;
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, i] { dialog->done(kFirstRow + static_cast<int>(i)); });
        list->addWidget(button);
    }
    f.body->addLayout(list);
    if (lastStop) {
        QWidget::setTabOrder(lastStop, close);
    }
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(kWithoutBatch); });
    dialog->adjustSize(); // its final size, so that it opens centred over the window
    dialog->open();
    // The first batch that can be chosen has the keyboard: Enter takes it, Tab goes on.
    if (firstPriced) {
        firstPriced->setFocus();
    } else {
        dialog->setFocus();
    }
    const int code = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (code == kWithoutBatch) {
        co_return BatchChoice{std::nullopt, true};
    }
    if (code >= kFirstRow) {
        co_return BatchChoice{code - kFirstRow, false};
    }
    co_return std::nullopt; // Escape
}

void showBatchList(QWidget* parent, const Dimensions& dimensions, const QString& itemLine,
                   const std::vector<BatchRow>& rows) {
    const QString titleText = rows.empty() ? QStringLiteral("No Batch Available") : QStringLiteral("Batch List");
    // A popup window: a click anywhere outside it closes it, as does Escape.
    const Framed f = framedDialog(parent, QStringLiteral("batchList"), titleText, dimensions, Qt::Popup);
    QDialog* dialog = f.dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (rows.empty()) {
        auto* badge = new QLabel(dialog);
        badge->setPixmap(theme::tintedIcon(QStringLiteral("package-x-generic"), theme::kAccent, 22).pixmap(22, 22));
        f.header->insertWidget(0, badge);
        dialog->setFixedWidth(420);
        f.body->addWidget(label(QStringLiteral("There are no batches available for this item."), dialog));
    } else {
        QPushButton* close = closeButton(QStringLiteral("batchListHeaderClose"), dialog);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
        f.header->addWidget(close);
        dialog->setFixedWidth(550);
        f.body->addWidget(label(itemLine, dialog, QStringLiteral("color: @darkGrey;")));
        for (const BatchRow& row : rows) {
            f.body->addWidget(batchCard(row, true, dialog));
        }
    }
    auto* close = new CustomOutlinedButton(QStringLiteral("CLOSE"), QSize(110, 38), 8, dialog);
    close->setObjectName(QStringLiteral("batchListClose"));
    if (!rows.empty()) {
        close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); // full width
    }
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    f.body->addSpacing(4);
    f.body->addWidget(close, 0, rows.empty() ? Qt::Alignment(Qt::AlignRight) : Qt::Alignment());
    dialog->adjustSize();
    // Centred over the window it belongs to, as the other dialogs are.
    if (parent) {
        const QWidget* window = parent->window();
        const QPoint centre = window->mapToGlobal(window->rect().center());
        dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->show();
    close->setFocus();
}

} // namespace kalvory::saledialogs
