#pragma once

#include "domain/receipt/PrintGenerator.h"
#include "domain/sale/ScaleLabel.h"
#include "framework/Controller.h"
#include "framework/TextField.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kalvory {

class InstanceLock;
class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class PrinterDialogs;
class PrinterFacility;
class ProcessFacility;
class SalePrinter;

// The settings screen: forgetting the remembered receipt printer, and choosing where the offline
// database lives (test a location, save it and restart on it, or go back to the default one).
class SettingsController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(QString printerName READ printerName NOTIFY printerNameChanged)
    Q_PROPERTY(QString configuredDatabasePath READ configuredDatabasePath NOTIFY configuredDatabasePathChanged)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY testingChanged)
    Q_PROPERTY(bool hasPrinter READ hasPrinter NOTIFY savedPrinterChanged)
public:
    // Long enough to read the notice before the window goes away.
    static constexpr int kRestartDelayMs = 800;

    // `instanceLock`, when given, is handed to the new process at a restart.
    SettingsController(LocalStorageService& storage, OfflineDatabaseService& offlineDb, Notifier& notifier,
                       ProcessFacility& process, InstanceLock* instanceLock = nullptr);
    ~SettingsController() override;

    void onInit() override;

    // Lets the screen choose a printer when none is remembered (the printer sheet); without it
    // the screen only forgets one.
    void setPrinterChoice(PrinterFacility& facility, PrinterDialogs& dialogs);

    QString printerName() const { return m_printerName; }
    QString configuredDatabasePath() const { return m_configuredDatabasePath; }
    bool isTesting() const { return m_testing; }
    const std::optional<QVariantMap>& savedPrinter() const { return m_savedPrinter; }
    bool hasPrinter() const { return m_savedPrinter.has_value(); }
    bool canChoosePrinter() const { return m_printer != nullptr; }
    // The remembered printer failed its last print (so receipts ask for a printer until it is
    // chosen again or prints).
    bool printerFailed() const;

    // Checks only that the folder of the typed path can be listed; creates and opens nothing. The
    // listing runs off the UI thread, so a slow network share cannot freeze the window.
    QCoro::Task<> testDatabasePath();
    // Stores the typed path, closes the database and restarts the application on it. When the
    // restart cannot start, the location is put back and this run goes on with its file.
    QCoro::Task<> saveDatabasePath();
    // Forgets the stored location and closes the connection, so the default file is used from
    // the next database use on.
    void resetDatabasePath();
    // Starts this executable again with this run's arguments, then ends this process with 0.
    // Throws when the new process could not be started.
    void restartApp();
    void removePrinter();
    // Opens the printer sheet; a printer chosen there is remembered, as at the first print.
    QCoro::Task<> choosePrinter();

    // Paper of the remembered printer, in dots per line (576 for 80 mm, 384 for 58 mm); 0 when no
    // printer is remembered.
    int paperDots() const;
    void setPaperDots(int dots);
    // Whether reprints carry the "DUPLICATE" / "CANCELLED" mark.
    bool reprintMarks() const;
    void setReprintMarks(bool on);

    // What receipts carry for a GST-registered shop ("GST details", "Composition dealer", HSN).
    ReceiptOptions::Gst receiptGst() const;
    void setReceiptGst(const ReceiptOptions::Gst& gst);
    // The shop's UPI details for the payment QR code.
    ReceiptOptions::Upi receiptUpi() const;
    // Stores them; false, with the reason shown and nothing stored, when the UPI ID is not of the
    // name@handle form. An empty UPI ID switches the QR code off.
    bool saveReceiptUpi(const QString& upiId, const QString& payee, std::optional<qint64> modeId, bool everyReceipt);
    // The synced payment modes (id, name), for choosing which one is UPI.
    QList<QPair<qint64, QString>> paymentModes() const;

    // Weighing-scale label formats (SettingsScaleLabels.cpp), in the order the counter tries them.
    std::vector<sale::ScaleLabelFormat> scaleLabelFormats() const;
    // Puts the format in place of the one at `index`, or at the end for none, and stores the list
    // once it passes the checks of sale::scaleLabelFormatsProblem. True once the list is on disk;
    // otherwise false, with the reason shown and the stored list as it was.
    QCoro::Task<bool> saveScaleLabelFormat(std::optional<int> index, sale::ScaleLabelFormat format);
    QCoro::Task<bool> removeScaleLabelFormat(int index);

    TextField databasePathController;

Q_SIGNALS:
    void printerNameChanged(const QString& name);
    void configuredDatabasePathChanged(const QString& path);
    void testingChanged(bool testing);
    void savedPrinterChanged();
    // The parts of the screen that are not bound to a value are drawn again.
    void redrawRequested();
    void scaleLabelFormatsChanged();

private:
    void setPrinterName(const QString& name);
    void setConfiguredDatabasePath(const QString& path);
    void setTesting(bool testing);
    // False, with the reason shown, while sales wait for upload in the file now in use and `path`
    // (empty: the default location) is another file.
    bool mayMoveDatabaseTo(const QString& path);
    // A full path that is not a folder; otherwise says why and gives false.
    bool isDatabaseFilePath(const QString& path);
    QCoro::Task<bool> storeScaleLabelFormats(std::vector<sale::ScaleLabelFormat> formats, QString done);

    LocalStorageService& m_storage;
    OfflineDatabaseService& m_offlineDb;
    Notifier& m_notifier;
    ProcessFacility& m_process;
    InstanceLock* m_instanceLock;

    QString m_printerName;
    QString m_configuredDatabasePath;
    bool m_testing = false;
    bool m_saving = false;
    std::optional<QVariantMap> m_savedPrinter;
    SalePrinter* m_printer = nullptr;
};

} // namespace kalvory
