#pragma once

#include "printing/Printer.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kalvory {

class Dialogs;
struct OfflineSaleRecord; // domain/records/OfflineSaleRecord.h (kept out of moc's way)
class LocalStorageService;
class Notifier;
class PrinterFacility;

// The receipt printer as a screen's controller sees it: which printers were found, which one
// receipts go to without asking, and printing a stored sale on it. The sale counter and the history
// screen each hold one; the choice reaches the other only through the saved printer, when that
// controller is created next and restores it.
//
// Printing only reads the sale it is given: whatever happens to a print, the stored sale is untouched.
class SalePrinter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPrinterConnected READ isPrinterConnected NOTIFY connectedPrinterChanged)
    Q_PROPERTY(kalvory::PrinterList availablePrinters READ availablePrinters NOTIFY availablePrintersChanged)

public:
    SalePrinter(PrinterFacility& facility, LocalStorageService& storage, Dialogs& dialogs, Notifier& notifier,
                QObject* parent = nullptr);

    // The printer receipts go to without asking; set once a printer was restored or chosen, and
    // from then on never cleared while this object lives.
    [[nodiscard]] const std::optional<Printer>& connectedPrinter() const { return _connectedPrinter; }
    [[nodiscard]] bool isPrinterConnected() const { return _isPrinterConnected; }
    // The latest list discovery sent; keeps following later lists once a discovery ran.
    [[nodiscard]] const PrinterList& availablePrinters() const { return _availablePrinters; }

    // Runs a discovery and completes once its first list arrived. Throws PrinterError when
    // discovery cannot start (Bluetooth switched off, ...): that is for the caller to handle.
    QCoro::Task<> getAvailablePrinters();

    // Makes the saved printer the connected one if discovery lists its address; otherwise nothing
    // changes and nothing is shown. Throws like getAvailablePrinters() (only when a printer is saved).
    QCoro::Task<> restoreConnectedPrinter();

    // The print entry of both screens (the counter's handlePrintSale, the history's printSale).
    // With a connected printer: prints on it and completes when the print ended. Otherwise: runs
    // discovery, asks for a printer in the "Select Printer" sheet and completes when the sheet
    // closed; a chosen printer is saved, becomes the connected one and prints afterwards, without
    // the caller waiting for it (printBillFinished tells when it ended). Dismissing the sheet
    // prints and saves nothing. Print problems end in a notice, never an exception; only a
    // discovery that cannot start throws (PrinterError).
    QCoro::Task<> printSale(OfflineSaleRecord sale);

    // Builds the receipt and sends it to `printer`. Never throws: a missing company, a sale that
    // cannot be printed (a rupee sign, Devanagari, ...) or a failed send end in an error notice.
    QCoro::Task<> printBill(Printer printer, OfflineSaleRecord sale);

    // Remembers `printer` in the settings store as the one to restore next time.
    void savePrinter(const Printer& printer);

Q_SIGNALS:
    void connectedPrinterChanged();
    void availablePrintersChanged();
    // At the end of every printBill(): `sent` is true when the bytes were handed over.
    void printBillFinished(bool sent);

private:
    void _onPrintersChanged(const kalvory::PrinterList& printers);
    void _connect(const Printer& printer);

    PrinterFacility& _facility;
    LocalStorageService& _storage;
    Dialogs& _dialogs;
    Notifier& _notifier;

    PrinterList _availablePrinters;
    std::optional<Printer> _connectedPrinter;
    bool _isPrinterConnected = false;
    bool _subscribed = false;
    int _listEvents = 0;
};

} // namespace kalvory
