#include "widgets/WidgetDialogs.h"

#include "widgets/CommonBottomAlert.h"
#include "widgets/DatePickerDialog.h"
#include "widgets/ConfirmationDialog.h"
#include "widgets/PrinterSheet.h"
#include "widgets/ReceiptPreview.h"

#include <QApplication>

namespace kalvory {

WidgetDialogs::WidgetDialogs(QWidget& window, const Dimensions& dimensions, QObject* parent)
    : QObject(parent), m_window(window), m_dimensions(dimensions) {}

// Asked from inside a modal dialog (a printer chosen from the payment dialog), a dialog or sheet
// belongs over that dialog: the modal one blocks every key and click meant for the main window.
QWidget& dialogHost(QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? *modal : window;
}

QWidget& WidgetDialogs::host() const { return dialogHost(m_window); }

QCoro::Task<bool> WidgetDialogs::confirm(QString title, QString icon, QString message, QString confirmLabel) {
    auto shown = ConfirmationDialog::show(&host(), m_dimensions, std::move(title), std::move(icon), std::move(message),
                                          std::move(confirmLabel));
    co_return co_await std::move(shown);
}

void WidgetDialogs::showBottomSheet(BottomAlert alert) {
    closeBottomSheet();
    m_sheet = new CommonBottomAlert(std::move(alert), m_dimensions, host());
}

void WidgetDialogs::closeBottomSheet() {
    if (m_sheet) {
        m_sheet->deleteLater();
    }
    m_sheet = nullptr;
}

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
    // Over the main window, not the modal dialog on show: the printer sheet of Save & Print is
    // asked from the payment dialog, which closes right after, and would take the preview with it.
    ReceiptPreview::show(&m_window, m_dimensions, title, bytes, lineDots);
}
// --- end printer sheet ---

// --- date picker ---
QCoro::Task<std::optional<QDate>> WidgetDialogs::pickDate(QDate initial, QDate first, QDate last) {
    auto picked = DatePickerDialog::pick(&host(), m_dimensions, initial, first, last);
    co_return co_await std::move(picked);
}
// --- end date picker ---

} // namespace kalvory
