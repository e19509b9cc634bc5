#pragma once

#include "printing/Printer.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>
#include <optional>
#include <string>

namespace kalvory {

namespace escpos {
class LineRenderer;
class QrPainter;
struct Paper;
} // namespace escpos

struct Company;
struct OfflineSaleRecord; // domain/records/OfflineSaleRecord.h (kept out of moc's way)
class LocalStorageService;
class Notifier;
class PrinterDialogs;
class PrinterFacility;

// Whether a receipt is the first print of a sale (it opens the cash drawer) or a reprint (it
// does not, and carries the "DUPLICATE" or "CANCELLED" mark unless that is switched off).
enum class PrintKind { First, Reprint };

// How a print asked for through printSale() went, as far as the caller waits for it.
enum class PrintResult {
    Sent,      // handed over to the connected printer
    Started,   // a printer was chosen in the sheet; the receipt follows without the caller waiting
    NotChosen, // the sheet closed without a printer: nothing printed
    Previewed, // "Preview" in the sheet: the receipt shown on screen, nothing printed
    Failed,    // the connected printer failed (the notice said why)
    Ignored,   // another print or choice was under way
};

// The receipt printer as a screen's controller sees it: which printers were found, which one
// receipts go to without asking, and printing a stored sale on it. The sale counter and the history
// screen each hold one; both follow the remembered printer in the settings store, so a printer
// forgotten in the settings (or changed on the other screen) is dropped at once.
//
// Printing only reads the sale it is given: whatever happens to a print, the stored sale is untouched.
class SalePrinter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPrinterConnected READ isPrinterConnected NOTIFY connectedPrinterChanged)
    Q_PROPERTY(bool isPrinting READ isPrinting NOTIFY printingChanged)
    Q_PROPERTY(kalvory::PrinterList availablePrinters READ availablePrinters NOTIFY availablePrintersChanged)

public:
    // How long a restore waits for the remembered printer when discovery's first list lacks it (a
    // Bluetooth printer shows up only once the scan has heard it).
    static constexpr std::chrono::milliseconds defaultRestoreWait{4000};

    SalePrinter(PrinterFacility& facility, LocalStorageService& storage, PrinterDialogs& dialogs, Notifier& notifier,
                QObject* parent = nullptr);

    // Draws receipt lines the printer's character set lacks; not owned. Defaults to the
    // application's font renderer where one exists.
    void setLineRenderer(const escpos::LineRenderer* renderer) { m_renderer = renderer; }
    void setRestoreWait(std::chrono::milliseconds wait) { m_restoreWait = wait; }

    // The printer receipts go to without asking; set once a printer was restored or chosen, and
    // cleared when a print on it failed or the remembered printer was forgotten or replaced.
    [[nodiscard]] const std::optional<Printer>& connectedPrinter() const { return m_connectedPrinter; }
    [[nodiscard]] bool isPrinterConnected() const { return m_isPrinterConnected; }
    // A print is under way (from the press until the receipt was handed over or failed); another
    // print asked for meanwhile is ignored.
    [[nodiscard]] bool isPrinting() const { return m_printing; }
    // The latest list discovery sent; keeps following later lists once a discovery ran.
    [[nodiscard]] const PrinterList& availablePrinters() const { return m_availablePrinters; }

    // Runs a discovery and completes once its first list arrived. Throws PrinterError when
    // discovery cannot start (Bluetooth switched off, ...): that is for the caller to handle.
    QCoro::Task<> getAvailablePrinters();

    // Makes the saved printer the connected one if discovery lists its address within the restore
    // wait (a network printer is taken by its address); otherwise nothing changes and nothing is
    // shown. Throws like getAvailablePrinters() (only when a printer is saved).
    QCoro::Task<> restoreConnectedPrinter();

    // Runs discovery and asks for a printer in the sheet; a chosen printer is saved and becomes the
    // connected one. Prints nothing. Throws like getAvailablePrinters().
    QCoro::Task<std::optional<Printer>> choosePrinter();

    // The print entry of both screens (the counter's handlePrintSale, the history's printSale).
    // With a connected printer: prints on it and completes when the print ended. Otherwise: runs
    // discovery, asks for a printer in the "Select Printer" sheet and completes when the sheet
    // closed; a chosen printer is saved, becomes the connected one and prints afterwards, without
    // the caller waiting for it (printBillFinished tells when it ended). Dismissing the sheet
    // prints and saves nothing. Print problems end in a notice, never an exception; only a
    // discovery that cannot start throws (PrinterError). Ignored while another print runs.
    QCoro::Task<PrintResult> printSale(OfflineSaleRecord sale, PrintKind kind = PrintKind::First);

    // Builds the receipt for the printer's paper and sends it to `printer`. Never throws: a missing
    // company or a failed send end in a notice that stays until dismissed and says why in words
    // (offline, out of paper, not reachable, stopped taking the receipt), and a printer that failed
    // is no longer taken as connected, here or (marked in the settings store) at the next restore.
    // Only an invoice's first print opens the cash drawer: an order takes no money.
    QCoro::Task<> printBill(Printer printer, OfflineSaleRecord sale, PrintKind kind = PrintKind::First);

    // Shows the receipt of `sale` on screen, drawn from the exact bytes the connected printer (or a
    // default 80 mm printer) would get. False, with a notice, when no company details are cached.
    bool previewSale(const OfflineSaleRecord& sale, PrintKind kind = PrintKind::Reprint);

    // A paper document other than a bill (the day's close), built for the paper of the printer it
    // goes to with the receipts' line renderer. May throw: nothing is printed then.
    using DocumentBytes =
        std::function<std::vector<std::uint8_t>(const Company&, const escpos::Paper&, const escpos::LineRenderer*)>;
    // Prints the document the way printSale prints a bill: on the connected printer, or on one
    // chosen in the sheet (which offers a preview, titled `title`), with the same notices.
    QCoro::Task<PrintResult> printDocument(QString title, DocumentBytes make);
    // Shows the document on screen as the connected (or a default 80 mm) printer would print it.
    bool previewDocument(const QString& title, const DocumentBytes& make);

    // Remembers `printer` in the settings store as the one to restore next time.
    void savePrinter(const Printer& printer);

Q_SIGNALS:
    void connectedPrinterChanged();
    void printingChanged();
    void availablePrintersChanged();
    // At the end of every printBill(): `sent` is true when the bytes were handed over.
    void printBillFinished(bool sent);

private:
    void _onPrintersChanged(const kalvory::PrinterList& printers);
    void _onSavedPrinterChanged();
    void _connect(const Printer& printer);
    void _disconnect();
    void _setPrinting(bool printing);
    struct Asked {
        std::optional<Printer> printer;
        bool preview = false;
    };
    QCoro::Task<Asked> _askForPrinter(bool offerPreview);
    std::optional<std::string> _buyerGstin(const OfflineSaleRecord& sale) const;
    // The stored company for a preview; none (and the cashier told) when it cannot be read.
    std::optional<Company> _companyForPreview();
    std::vector<std::uint8_t> _receiptBytes(const Company& company, const OfflineSaleRecord& sale, PrintKind kind,
                                            const QString& address) const;
    // The bytes of whatever is printed, for the company and the printer's address.
    using Maker = std::function<std::vector<std::uint8_t>(const Company&, const QString& address)>;
    Maker _saleMaker(OfflineSaleRecord sale, PrintKind kind) const;
    Maker _documentMaker(DocumentBytes make) const;
    QCoro::Task<PrintResult> _print(Maker make, std::function<void()> preview);
    QCoro::Task<bool> _printBytes(Printer printer, Maker make);
    QCoro::Task<> _printThenRelease(Printer printer, Maker make);

    PrinterFacility& m_facility;
    LocalStorageService& m_storage;
    PrinterDialogs& m_dialogs;
    Notifier& m_notifier;

    PrinterList m_availablePrinters;
    std::optional<Printer> m_connectedPrinter;
    bool m_isPrinterConnected = false;
    bool m_subscribed = false;
    bool m_printing = false;
    bool m_choosing = false;
    int m_listEvents = 0;
    const escpos::LineRenderer* m_renderer = nullptr;
    const escpos::QrPainter* m_qrPainter = nullptr;
    std::chrono::milliseconds m_restoreWait = defaultRestoreWait;
};

} // namespace kalvory
