#include "widgets/WidgetDialogs.h"

#include "widgets/CommonBottomAlert.h"
#include "widgets/DatePickerDialog.h"
#include "widgets/ConfirmationDialog.h"
#include "widgets/SaleCounterDialogs.h"
#include "widgets/PrinterSheet.h"
#include "widgets/ReceiptPreview.h"

#include <QApplication>

namespace kalvory {

WidgetDialogs::WidgetDialogs(QWidget& window, const Dimensions& dimensions, QObject* parent)
    : QObject(parent), m_window(window), m_dimensions(dimensions) {}

// Asked from inside a modal dialog (a printer chosen from the payment dialog), a dialog or sheet
// belongs over that dialog: the modal one blocks every key and click meant for the main window.
QWidget& WidgetDialogs::host() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? *modal : m_window;
}

QCoro::Task<bool> WidgetDialogs::confirm(QString title, QString icon, QString message, QString confirmLabel) {
    co_return co_await ConfirmationDialog::show(&host(), m_dimensions, std::move(title), std::move(icon),
                                                std::move(message), std::move(confirmLabel));
}

void WidgetDialogs::showBottomSheet(BottomAlert alert) {
    closeBottomSheet();
    m_sheet = new CommonBottomAlert(std::move(alert), m_dimensions, host());
}

void WidgetDialogs::closeBottomSheet() {
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = nullptr;
}

// --- sale counter dialogs ---
QCoro::Task<std::optional<double>> WidgetDialogs::askQuantity(QuantityDialogController& form, QString itemLine) {
    auto shown = saledialogs::askQuantity(&host(), m_dimensions, form, std::move(itemLine));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<BatchChoice>> WidgetDialogs::chooseBatch(QString itemLine, std::vector<BatchRow> rows) {
    auto shown = saledialogs::chooseBatch(&host(), m_dimensions, std::move(itemLine), std::move(rows));
    co_return co_await std::move(shown);
}

void WidgetDialogs::showBatchList(QString itemLine, std::vector<BatchRow> rows) {
    saledialogs::showBatchList(&host(), m_dimensions, itemLine, rows);
}
// --- end sale counter dialogs ---

// --- printer sheet ---
QCoro::Task<std::optional<int>> WidgetDialogs::choosePrinter(QList<PrinterChoice> printers) {
    auto sheet = PrinterSheet::choose(host(), m_dimensions, std::move(printers));
    co_return co_await std::move(sheet);
}
QCoro::Task<PrinterSheetAnswer> WidgetDialogs::printerSheet(QList<PrinterChoice> printers, bool offerPreview) {
    auto sheet = PrinterSheet::ask(host(), m_dimensions, std::move(printers), offerPreview);
    co_return co_await std::move(sheet);
}

void WidgetDialogs::showReceiptPreview(QString title, QByteArray bytes, int lineDots) {
    ReceiptPreview::show(&host(), m_dimensions, title, bytes, lineDots);
}
// --- end printer sheet ---

// --- date picker ---
QCoro::Task<std::optional<QDate>> WidgetDialogs::pickDate(QDate initial, QDate first, QDate last) {
    auto picked = DatePickerDialog::pick(&host(), m_dimensions, initial, first, last);
    co_return co_await std::move(picked);
}
// --- end date picker ---

} // namespace kalvory
