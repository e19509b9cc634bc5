/*
 * Builds the quantity and batch dialogs in code and returns the answers of the first two as
 * coroutines. askQuantity and chooseBatch open a dialog without blocking, wait for
 * QDialog::finished and translate its result code, then leave the deletion to the event loop. The
 * quantity itself is checked by the controller, whose submitted signal closes the dialog.
 * showBatchList has no answer to give, so its dialog deletes itself. Both batch dialogs draw their
 * rows with batchCard.
 */
#include "widgets/SaleCounterDialogs.h"

#include "framework/QuantityDialogController.h"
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
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kalvory::saledialogs {

namespace {

constexpr int kQuantityRejected = QDialog::Rejected;
// Must differ from QDialog::Rejected (0) and QDialog::Accepted (1), as all of them arrive through
// the same finished signal.
constexpr int kWithoutBatch = 2; // the close button of the batch dialog
// Keeps row codes clear of the fixed ones: row 0 is sent as 100 and row 3 as 103. Any new fixed
// code has to stay below this value.
constexpr int kFirstRow = 100;   // a chosen row is kFirstRow + its index

// Always two decimals, so 12.5 is shown as 12.50.
QString price2(double value) { return QString::number(value, 'f', 2); }

QLabel* label(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* l = new QLabel(text, parent);
    l->setAccessibleName(text);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QWidget* batchCard(const BatchRow& row, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("batchRow"));
    // A price of zero or less means the batch has none for the selected unit. chooseBatch uses the
    // same test to disable the row, so the two must change together.
    const bool priced = row.price > 0.0;
    card->setStyleSheet(row.selected ? QStringLiteral("QFrame#batchRow { border: 2px solid #2E7D32; border-radius: 8px; }")
                                     : QStringLiteral("QFrame#batchRow { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto* layout = new QHBoxLayout(card);
    auto* texts = new QVBoxLayout;
    texts->addWidget(label(row.name, card, QStringLiteral("font-weight: bold;")));
    texts->addWidget(label(QStringLiteral("MRP: ₹") + row.mrp, card));
    texts->addWidget(priced ? label(QStringLiteral("Selling Price: ₹") + price2(row.price), card,
                                    QStringLiteral("color: #2E7D32;"))
                            : label(QStringLiteral("No price for selected unit"), card, QStringLiteral("color: #C62828;")));
    layout->addLayout(texts, 1);
    if (row.selected)
        layout->addWidget(label(QStringLiteral("SELECTED"), card, QStringLiteral("color: #2E7D32; font-weight: bold;")));
    return card;
}

} // namespace

// Waits until the dialog closes and answers the quantity submitted, or std::nullopt when it was
// dismissed. The form is only borrowed: the dialog shows its text, focus and errors and passes
// submissions on to it.
QCoro::Task<std::optional<double>> askQuantity(QWidget* parent, const Dimensions& dimensions,
                                               QuantityDialogController& form, QString itemLine) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("quantityDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(QStringLiteral("Enter Quantity"));
    dialog->setAccessibleName(QStringLiteral("Enter Quantity"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new CustomText(QStringLiteral("Enter Quantity"), dimensions.font16(), dialog, Qt::black, QFont::Bold);
    layout->addWidget(title);
    auto* item = label(itemLine, dialog);
    item->setWordWrap(true);
    // Room for two wrapped lines and 4 spare pixels, so a long item name cannot stretch the
    // dialog.
    item->setMaximumHeight(item->fontMetrics().lineSpacing() * 2 + 4);
    layout->addWidget(item);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("quantityField"));
    edit->setPlaceholderText(QStringLiteral("Enter quantity"));
    edit->setAccessibleName(QStringLiteral("Enter quantity"));
    bindLineEdit(*form.quantityController, *edit);
    bindFocus(*form.quantityFocus, *edit);
    layout->addWidget(edit);
    auto* error = label(QString(), dialog, QStringLiteral("color: #C62828;"));
    error->setObjectName(QStringLiteral("quantityError"));
    error->setVisible(false);
    layout->addWidget(error);
    // The label is the context object, so this connection ends with the dialog even when the form
    // lives on.
    QObject::connect(&form, &QuantityDialogController::errorMessageChanged, error, [error](const QString& message) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    });
    auto* ok = new CustomElevatedButton(QStringLiteral("OK"), QSize(110, 38), 8, dialog);
    ok->setObjectName(QStringLiteral("quantityOk"));
    // An auto-default button would also be clicked when Enter is pressed in the field, so one key
    // press would validate twice, through returnPressed and through clicked.
    ok->setAutoDefault(false);
    layout->addWidget(ok, 0, Qt::AlignRight);

    std::optional<double> result;
    QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.validateAndSubmit(); });
    QObject::connect(edit, &QLineEdit::returnPressed, &form, [&form] { form.validateAndSubmit(); });
    // Neither OK nor Enter closes the dialog directly; input that does not lead to submitted
    // leaves it open. `result` lives in the coroutine frame, which stays in place during the wait,
    // so capturing it by reference works.
    QObject::connect(&form, &QuantityDialogController::submitted, dialog, [dialog, &result](double quantity) {
        // Stored before accept(), because accept() emits finished, the signal the coroutine waits
        // for.
        result = quantity;
        dialog->accept();
    });
    dialog->setMinimumWidth(360);
    dialog->open();
    edit->setFocus();
    // The dialog goes only after the awaited signal was delivered through its own queue.
    const int code = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (code == kQuantityRejected)
        co_return std::nullopt;
    co_return result;
}

// There are three outcomes: a chosen row, the close button, which counts as an answer without a
// batch, and Escape, which answers std::nullopt. Callers have to tell the last two apart.
QCoro::Task<std::optional<BatchChoice>> chooseBatch(QWidget* parent, const Dimensions& dimensions, QString itemLine,
                                                    std::vector<BatchRow> rows) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("batchDialog"));
    dialog->setModal(true);
    dialog->setFixedWidth(550);
    dialog->setWindowTitle(QStringLiteral("Select Batch"));
    dialog->setAccessibleName(QStringLiteral("Select Batch"));
    auto* layout = new QVBoxLayout(dialog);
    auto* header = new QHBoxLayout;
    header->addWidget(new CustomText(QStringLiteral("Select Batch"), dimensions.font16(), dialog, Qt::black, QFont::Bold), 1);
    auto* close = new QPushButton(theme::icon(QStringLiteral("window-close")), QString(), dialog);
    close->setObjectName(QStringLiteral("batchDialogClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(label(itemLine, dialog));
    auto* list = new QVBoxLayout;
    list->setSpacing(10);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* button = new QPushButton(dialog);
        button->setObjectName(QStringLiteral("batchChoice"));
        button->setAccessibleName(rows[i].name);
        auto* inner = new QVBoxLayout(button);
        inner->addWidget(batchCard(rows[i], button));
        // A push button takes its size hint from its own text and icon and ignores the layout
        // inside it, so without a minimum height the card would be cut off.
        button->setMinimumHeight(90);
        button->setEnabled(rows[i].price > 0.0); // a batch without a price cannot be chosen
        // The index is captured by value, because the loop variable is gone by the time of the
        // click.
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, i] { dialog->done(kFirstRow + static_cast<int>(i)); });
        list->addWidget(button);
    }
    layout->addLayout(list);
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->done(kWithoutBatch); });
    dialog->open();
    dialog->setFocus();
    const int code = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (code == kWithoutBatch)
        co_return BatchChoice{std::nullopt, true};
    // The offset is taken off again, so code 103 becomes row 3, an index into `rows` as passed in.
    if (code >= kFirstRow)
        co_return BatchChoice{code - kFirstRow, false};
    co_return std::nullopt; // Escape
}

// Returns as soon as the dialog is open. The rows are copied into labels while it is built, so the
// caller's vector need not outlive the call.
void showBatchList(QWidget* parent, const Dimensions& dimensions, const QString& itemLine,
                   const std::vector<BatchRow>& rows) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("batchList"));
    auto* layout = new QVBoxLayout(dialog);
    const QString titleText = rows.empty() ? QStringLiteral("No Batch Available") : QStringLiteral("Batch List");
    dialog->setAccessibleName(titleText);
    dialog->setWindowTitle(titleText);
    layout->addWidget(new CustomText(titleText, dimensions.font16(), dialog, Qt::black, QFont::Bold));
    // With no rows the item line is left out and a narrower dialog shows just the notice.
    if (rows.empty()) {
        dialog->setFixedWidth(420);
        layout->addWidget(label(QStringLiteral("There are no batches available for this item."), dialog));
    } else {
        dialog->setFixedWidth(550);
        layout->addWidget(label(itemLine, dialog));
        layout->setSpacing(10);
        for (const BatchRow& row : rows)
            layout->addWidget(batchCard(row, dialog));
    }
    auto* close = new CustomOutlinedButton(QStringLiteral("CLOSE"), QSize(110, 38), 8, dialog);
    close->setObjectName(QStringLiteral("batchListClose"));
    // close() rather than a result code, as nobody waits for one; it also triggers the deletion
    // requested by WA_DeleteOnClose.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    layout->addWidget(close);
    dialog->open();
}

} // namespace kalvory::saledialogs
