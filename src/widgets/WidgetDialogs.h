#pragma once

#include "framework/Dialogs.h"
#include "printing/PrinterDialogs.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kalvory {

class CommonBottomAlert;
class Dimensions;

// Where a dialog or sheet asked for now belongs: over the modal dialog on show (a printer chosen
// from the payment dialog), else over `window`.
QWidget& dialogHost(QWidget& window);

// The real dialogs and sheets, shown over the main window (or the modal dialog on show); the
// receipt preview always over the main window, as it outlives the dialog it was asked from.
class WidgetDialogs : public QObject, public Dialogs, public PrinterDialogs {
    Q_OBJECT
public:
    WidgetDialogs(QWidget& window, const Dimensions& dimensions, QObject* parent = nullptr);

    QCoro::Task<bool> confirm(QString title, QString icon, QString message, QString confirmLabel) override;
    void showBottomSheet(BottomAlert alert) override;
    void closeBottomSheet() override;
    // --- printer sheet ---
    QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) override;
    QCoro::Task<PrinterSheetAnswer> printerSheet(QList<PrinterChoice> printers, bool offerPreview) override;
    void showReceiptPreview(QString title, QByteArray bytes, int lineDots) override;
    // --- end printer sheet ---

    // --- date picker ---
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override;
    // --- end date picker ---

protected:
    QWidget& window() const { return m_window; }
    const Dimensions& dimensions() const { return m_dimensions; }

private:
    QWidget& host() const;

    QWidget& m_window;
    const Dimensions& m_dimensions;
    QPointer<CommonBottomAlert> m_sheet;
};

} // namespace kalvory
