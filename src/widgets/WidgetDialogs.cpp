#include "widgets/WidgetDialogs.h"

#include "widgets/CommonBottomAlert.h"
#include "widgets/DatePickerDialog.h"
#include "widgets/ConfirmationDialog.h"
#include "widgets/SaleCounterDialogs.h"
#include "widgets/PrinterSheet.h"

#include <QApplication>

namespace kalvory {

WidgetDialogs::WidgetDialogs(QWidget& window, const Dimensions& dimensions, QObject* parent)
    : QObject(parent), m_window(window), m_dimensions(dimensions) {}

QCoro::Task<bool> WidgetDialogs::confirm(QString title, QString icon, QString message, QString confirmLabel) {
    co_return co_await ConfirmationDialog::show(&m_window, m_dimensions, std::move(title), std::move(icon),
                                                std::move(message), std::move(confirmLabel));
}

void WidgetDialogs::showBottomSheet(BottomAlert alert) {
    closeBottomSheet();
    m_sheet = new CommonBottomAlert(std::move(alert), m_dimensions, m_window);
}

void WidgetDialogs::closeBottomSheet() {
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = nullptr;
}

// --- sale counter dialogs ---
QCoro::Task<std::optional<double>> WidgetDialogs::askQuantity(QuantityDialogController& form, QString itemLine) {
    auto shown = saledialogs::askQuantity(&m_window, m_dimensions, form, std::move(itemLine));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<BatchChoice>> WidgetDialogs::chooseBatch(QString itemLine, std::vector<BatchRow> rows) {
    auto shown = saledialogs::chooseBatch(&m_window, m_dimensions, std::move(itemLine), std::move(rows));
    co_return co_await std::move(shown);
}

void WidgetDialogs::showBatchList(QString itemLine, std::vector<BatchRow> rows) {
    saledialogs::showBatchList(&m_window, m_dimensions, itemLine, rows);
}
// --- end sale counter dialogs ---

// --- printer sheet ---
QCoro::Task<std::optional<int>> WidgetDialogs::choosePrinter(QList<PrinterChoice> printers) {
    auto sheet = PrinterSheet::choose(m_window, m_dimensions, std::move(printers));
    co_return co_await std::move(sheet);
}
// --- end printer sheet ---

// --- date picker ---
QCoro::Task<std::optional<QDate>> WidgetDialogs::pickDate(QDate initial, QDate first, QDate last) {
    // Asked from inside a modal dialog, the calendar belongs over that dialog, not behind it.
    QWidget* parent = QApplication::activeModalWidget();
    auto picked = DatePickerDialog::pick(parent ? parent : &m_window, m_dimensions, initial, first, last);
    co_return co_await std::move(picked);
}
// --- end date picker ---

} // namespace kalvory
