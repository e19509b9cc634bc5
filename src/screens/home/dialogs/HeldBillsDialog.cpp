/*
 * Shows the held bills in a modal table and completes with the index of the chosen one, or with
 * nothing. A single coroutine builds the window, fills the table, opens it and then waits for the
 * dialog's finished signal. The choice travels as the dialog's result code, shifted by kFirstRow,
 * and is turned back into an index after the wait.
 */
#include "screens/home/dialogs/HeldBillsDialog.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kalvory::heldbills {

namespace {

// The shift keeps rows apart from QDialog's own codes, 0 for rejected and 1 for accepted. Row 0
// ends the dialog with 100 and row 3 with 103; unshifted, the first row would look like a cancel.
constexpr int kFirstRow = 100; // a chosen row is kFirstRow + its index
constexpr int kRadius = 12;

// Two decimals and no digit grouping, whatever the system's locale: 1234.5 becomes ₹1234.50.
QString amount(double value) { return QStringLiteral("₹") + QString::number(value, 'f', 2); }

QString linesText(int lines) {
    return lines == 1 ? QStringLiteral("1 item") : QString::number(lines) + QStringLiteral(" items");
}

QTableWidgetItem* cell(const QString& text, const QString& spoken, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    // The cells of a row share one spoken text, so a screen reader gives the whole bill whichever
    // column is current.
    item->setData(Qt::AccessibleTextRole, spoken);
    return item;
}

} // namespace

// The dimensions are a reference and are read only before the wait, so they need not outlive it.
// The rows are taken by value and live in the coroutine.
QCoro::Task<std::optional<int>> chooseHeldBill(QWidget* parent, const Dimensions& dimensions,
                                               std::vector<HeldBillListRow> rows) {
    auto* dialog = new QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("heldBillsDialog"));
    dialog->setWindowTitle(QStringLiteral("Held bills"));
    dialog->setAccessibleName(QStringLiteral("Held bills"));
    // The window itself is see-through and the card inside paints the white area, so the corners
    // outside its rounding stay clear.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setModal(true);
    dialog->setFixedWidth(620);

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(dialog);
    card->setObjectName(QStringLiteral("heldBillsFrame"));
    card->setStyleSheet(theme::sheet(QStringLiteral("QFrame#heldBillsFrame { background: white; border: 1px solid "
                                                    "@dialogBorder; border-radius: %1px; }")
                                         .arg(kRadius)));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 14, 20, 18);
    column->setSpacing(12);

    auto* title =
        new CustomText(QStringLiteral("Held bills"), dimensions.font16() + 2, card, theme::kAccent, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    auto* hint = new CustomText(QStringLiteral("Up and Down choose a bill, Enter resumes it, Escape closes."), 13, card,
                                theme::kDarkGrey, QFont::Normal);
    hint->setObjectName(QStringLiteral("heldBillsHint"));
    column->addWidget(hint);

    auto* table = new QTableWidget(static_cast<int>(rows.size()), 4, card);
    table->setObjectName(QStringLiteral("heldBillsList"));
    table->setAccessibleName(QStringLiteral("Held bills"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Bill"), QStringLiteral("Held at"), QStringLiteral("Items"), QStringLiteral("Total")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the buttons, in the order set below, and does not step from
    // cell to cell.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    table->verticalHeader()->setDefaultSectionSize(40);
    table->setStyleSheet(theme::sheet(
        QStringLiteral("QTableWidget { border: 1px solid @border; border-radius: 8px; font-size: 15px; }"
                       " QTableWidget::item { padding: 0 12px; }"
                       " QTableWidget::item:selected { background: @pressTint; color: black; }"
                       " QHeaderView::section { background: white; border: none; border-bottom: 1px solid @border;"
                       " padding: 6px 12px; font-weight: bold; }")));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const HeldBillListRow& row = rows[i];
        // Reads, for example, "Bill 2, held 10:42, 3 items, ₹250.00".
        const QString spoken = row.label + QStringLiteral(", held ") + row.heldAt + QStringLiteral(", ") +
                               linesText(row.lines) + QStringLiteral(", ") + amount(row.total);
        const int r = static_cast<int>(i);
        table->setItem(r, 0, cell(row.label, spoken, Qt::AlignLeft));
        table->setItem(r, 1, cell(row.heldAt, spoken, Qt::AlignLeft));
        table->setItem(r, 2, cell(linesText(row.lines), spoken, Qt::AlignRight));
        table->setItem(r, 3, cell(amount(row.total), spoken, Qt::AlignRight));
    }
    const int visibleRows = std::min<int>(static_cast<int>(rows.size()), 8);
    // The 40 is the row height set above and must follow it. Three bills reserve 120 px below the
    // header, while twelve reserve 320 for eight rows and the rest are reached by scrolling.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() + visibleRows * 40 + 4);
    column->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new CustomOutlinedButton(QStringLiteral("Close"), QSize(110, 42), 8, card);
    close->setObjectName(QStringLiteral("heldBillsClose"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the table
    // could then press one of them as well as choose the row.
    close->setAutoDefault(false);
    auto* resume = new CustomElevatedButton(QStringLiteral("Resume"), QSize(130, 42), 8, card);
    resume->setObjectName(QStringLiteral("heldBillsResume"));
    resume->setAutoDefault(false);
    buttons->addWidget(close);
    buttons->addWidget(resume);
    column->addLayout(buttons);
    QWidget::setTabOrder(table, resume);
    QWidget::setTabOrder(resume, close);

    // With an empty table the current row is -1, so "Resume" leaves the dialog open. Otherwise
    // done() closes it and sends the shifted row as the result.
    const auto take = [dialog, table] {
        if (table->currentRow() >= 0) {
            dialog->done(kFirstRow + table->currentRow());
        }
    };
    // Enter on a row (the view reports it as activated) or a double click.
    QObject::connect(table, &QAbstractItemView::activated, dialog, take);
    QObject::connect(resume, &QPushButton::clicked, dialog, take);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);

    // A current row from the start lets Enter resume the first bill at once. An empty table has no
    // cell to select.
    if (!rows.empty()) {
        table->setCurrentCell(0, 0);
    }
    dialog->adjustSize(); // its final size, so that it opens centred over the window
    // Unlike exec(), open() returns at once without an event loop of its own, and the wait is left
    // to the co_await. The table takes the focus so that the arrow keys work straight away.
    dialog->open();
    table->setFocus();
    const int code = co_await qCoro(dialog, &QDialog::finished);
    // Deleted later and not at once, because the coroutine may be resumed from inside the dialog's
    // own signal. The card, table and buttons go with it.
    dialog->deleteLater();
    if (code >= kFirstRow) {
        co_return code - kFirstRow;
    }
    co_return std::nullopt; // Escape or Close
}

} // namespace kalvory::heldbills
