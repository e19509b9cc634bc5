#pragma once

#include "domain/records/CartProduct.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/records/PdcCollection.h"
#include "domain/records/SaleValues.h"
#include "domain/sale/DayClose.h"
#include "domain/sale/SaleJournal.h"
#include "storage/DatabaseError.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace kalvory {

class Clock;
class DatabaseConnection;
class LocalStorageService;

// A stored sale as a list of sales shows it: the header (its items and payments left empty) and
// the number of its lines.
struct StoredSaleSummary {
    OfflineSaleRecord sale;
    std::size_t itemCount = 0;
};

// A bill parked at the counter as it is stored: what the list shows, and the bill's text in its
// format (read by sale::heldBillFromJsonText).
struct HeldBillRow {
    std::int64_t id = 0;
    std::string label;
    std::string heldAt; // date-time text
    std::int64_t format = 0;
    std::string bill;
    double grandTotal = 0.0;
    std::int64_t lineCount = 0;
};

// A bill to park: its label (none: "Bill N", the lowest N no other held bill is listed under) and
// its text.
struct NewHeldBill {
    std::optional<std::string> label;
    std::int64_t format = 0;
    std::string bill;
    double grandTotal = 0.0;
    std::int64_t lineCount = 0;
};

// The offline sales database: where the file lives, the one shared connection, the schema, the
// local invoice sequence, and storing, reading, rewriting and removing sales and orders.
//
// Every operation runs synchronously on the calling (UI) thread; SQLite on a local disk answers in
// well under a frame. Every failure, opening included, is thrown as DatabaseError.
class OfflineDatabaseService final : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultFolderName = QStringLiteral("kalvory");
    static inline const QString kFileName = QStringLiteral("kalvory.db");

    // The clock gives "now" for stored sales and "today" for order numbers; it must outlive the
    // service. Without one, the system clock is used.
    explicit OfflineDatabaseService(LocalStorageService& storage, QObject* parent = nullptr);
    OfflineDatabaseService(LocalStorageService& storage, const Clock& clock, QObject* parent = nullptr);
    ~OfflineDatabaseService() override;

    // ---- connection --------------------------------------------------------------------------

    // The open connection, opened at first use and kept. A failed open is not remembered: the
    // next call tries again at the location configured then.
    SQLite::Database& database();
    // Closes the connection if one is open; the next use opens again.
    void close();
    bool isOpen() const { return m_connection != nullptr; }

    // The file the next open uses: the configured location (after its folder checks) or the
    // default one, whose folder is created when missing. Throws DatabaseError.
    QString resolveDatabasePath() const;
    // The default location's file, not made; empty when the documents folder is unknown.
    static QString defaultDatabaseFile();
    // Whether the file at `path` is kept with the write-ahead log (one sync per commit) rather than
    // the rollback journal: only the default location, on a disk of this PC.
    static bool keepsWriteAheadLog(const QString& path);
    // Whether a configured database location can be used as it stands: a full path, not one
    // that depends on the folder the program was started from.
    static bool isUsableDatabasePath(const QString& path);
    // The four console lines written when the connection opens.
    static QStringList bannerLines(const QString& path);

    // ---- invoice sequence --------------------------------------------------------------------

    bool hasInvoiceSequence();
    std::optional<std::int64_t> getInvoiceSequence();
    void setInvoiceSequence(std::int64_t next);
    // No effect when the sequence was never set.
    void incrementInvoiceSequence();
    // The highest invoice number this PC has stored, also after the invoice was uploaded and
    // deleted; none before the first.
    std::optional<std::int64_t> highestIssuedInvoiceNumber();

    // ---- storing (returns the new sale's id) -------------------------------------------------

    std::int64_t saveSale(const QString& invoiceNumber, const SaleValues& values);

    // saveSale and incrementInvoiceSequence in one transaction: either the invoice is stored and
    // the sequence has moved past its number, or neither happened. A crash between the two
    // separate steps would leave the sequence on a number already stored, and every later
    // invoice would then be refused as a duplicate.
    std::int64_t saveSaleAndAdvanceSequence(const QString& invoiceNumber, const SaleValues& values);

    // Orders store no payments; values.payments is not read.
    std::int64_t saveOrder(std::int64_t orderNumber, const SaleValues& values);

    // The number the next order taken today gets.
    std::int64_t getNextOrderNumber();

    // ---- reading -----------------------------------------------------------------------------

    // Every stored sale and order, cancelled ones included. `order` is "id DESC" (newest first)
    // or "id ASC" (oldest first); any other text is refused.
    std::vector<OfflineSaleRecord> getOfflineSales(const QString& order = QStringLiteral("id DESC"));
    // The same sales without their lines and payments, in the same orders: what a list needs,
    // a small part of what a week of stored sales holds. getOfflineSaleById reads one whole.
    std::vector<StoredSaleSummary> getOfflineSaleSummaries(const QString& order = QStringLiteral("id DESC"));
    std::optional<OfflineSaleRecord> getOfflineSaleById(std::int64_t saleId);
    std::optional<OfflineSaleRecord> getSaleByInvoiceNumber(const QString& invoiceNumber);
    // Today's order with that number; orders of other days are never found.
    std::optional<OfflineSaleRecord> getSaleByOrderNumber(std::int64_t orderNumber);

    // ---- rewriting (each one transaction; any failure leaves the stored sale as it was) -------

    void updateSale(std::int64_t saleId, const SaleValues& values);

    // Keeps the order's stored payments; values.payments is not read.
    void updateOrder(std::int64_t saleId, const SaleValues& values);

    void convertOrderToInvoice(std::int64_t saleId, const QString& invoiceNumber, const SaleValues& values);

    // convertOrderToInvoice and incrementInvoiceSequence in one transaction (see
    // saveSaleAndAdvanceSequence).
    void convertOrderToInvoiceAndAdvanceSequence(std::int64_t saleId, const QString& invoiceNumber,
                                                 const SaleValues& values);

    // ---- status and removal ------------------------------------------------------------------

    // Marks the sale cancelled; it stays stored and is still uploaded. An unknown id changes nothing.
    void cancelSale(std::int64_t saleId);
    // The cashier removes the sale with its lines and payments (it was never uploaded); its
    // journal entry is marked deleted and counts in no figure. An unknown id changes nothing.
    void deleteSale(std::int64_t saleId);

    // Records, durably, that an upload of each sale is about to be sent, all in one commit; each
    // stays recorded until the sale is deleted after the server accepted it, or the mark is taken
    // back. Unknown ids change nothing.
    void markUploadSent(const std::vector<std::int64_t>& saleIds);
    void markUploadSent(std::int64_t saleId) { markUploadSent(std::vector<std::int64_t>{saleId}); }
    // Takes the marks back once the server certainly did not take the sales (it refused one, or
    // no connection was made, or they were never sent), so that they are no longer shown, nor
    // guarded, as perhaps held there.
    void clearUploadSent(const std::vector<std::int64_t>& saleIds);
    void clearUploadSent(std::int64_t saleId) { clearUploadSent(std::vector<std::int64_t>{saleId}); }
    // Counts the changes this service made to stored sales (rewritten, cancelled, deleted; new
    // sales and upload marks do not count): a copy read before is as stored while it stands still.
    std::uint64_t saleChanges() const { return m_saleChanges; }
    // Removes a sale the server accepted, with its lines and payments, in a transaction of its
    // own: the one place where an uploaded sale leaves the PC. Its journal entry is marked
    // uploaded and kept. The sale must have been marked as sent (markUploadSent) before its
    // request left. An unknown id changes nothing.
    void deleteAcceptedSale(std::int64_t saleId);

    // ---- held bills (never uploaded, never numbered; each change one transaction) ---------------

    // Parks the bill; `replacing` (the held bill it was taken from, now changed) goes in the same
    // transaction. Returns the stored row.
    HeldBillRow holdBill(const NewHeldBill& bill, std::optional<std::int64_t> replacing = std::nullopt);
    // The bills waiting, oldest first (not the one on the counter).
    std::vector<HeldBillRow> heldBills();
    // Takes the waiting bill `id` onto the counter, after parking `holdFirst` (the bill on the
    // counter, replacing the held bill `replacing`) when given, all in one transaction. None when
    // `id` is no longer waiting (nothing is written then). The row stays, marked as on the counter,
    // until a stored sale settles it or it is put back or dropped.
    std::optional<HeldBillRow> takeHeldBill(std::int64_t id, const std::optional<NewHeldBill>& holdFirst = std::nullopt,
                                            std::optional<std::int64_t> replacing = std::nullopt);
    // The bill on the counter goes back to waiting (the counter let it go unsaved).
    void putBackHeldBill(std::int64_t id);
    // Every bill marked as on the counter waits again: a run that ended with one there.
    void putBackHeldBillsOnCounter();
    // The cashier cleared the bill: gone for good.
    void dropHeldBill(std::int64_t id);
    // Every held bill, the one on the counter included; or only those waiting in the list.
    std::int64_t countHeldBills(bool waitingOnly = false);

    // ---- journal -----------------------------------------------------------------------------

    // The journal's entries created from `from` on and, when `until` is given, before it, oldest
    // first: uploaded, cancelled and deleted ones included.
    std::vector<JournalEntry> getJournalEntries(const LocalDateTime& from,
                                                const std::optional<LocalDateTime>& until = std::nullopt);
    // How long journal entries and closed shifts are kept.
    static constexpr int kJournalKeptDays = 90;

    // ---- shifts ------------------------------------------------------------------------------

    // The shift that is open, if any (there is at most one).
    std::optional<ShiftRecord> getOpenShift();
    // Opens a shift now with the cash put in the drawer (0 when none was given). Throws
    // DatabaseError when one is open already or the amount is below 0 or not a number.
    ShiftRecord openShift(double openingCash);
    // Records cash put in or taken out of the open shift's drawer. Throws DatabaseError for an
    // amount not above 0, a blank reason, or a shift that is not open.
    CashMove addCashMove(std::int64_t shiftId, CashMove::Direction direction, double amount, const std::string& reason);
    std::vector<CashMove> getCashMoves(std::int64_t shiftId);
    // The report of the shift: while open, its figures up to now; once closed, as kept at the close.
    // The GSTINs decide, as on each printed bill, whether a credit bill's tax was IGST.
    DayCloseReport shiftReport(std::int64_t shiftId, const std::vector<PaymentModeName>& modes,
                               const DayCloseGstins& gstins = {});
    // Closes the open shift with the amounts counted, in one transaction that reads its bills and
    // moves, works out the report and keeps it with the shift: a crash leaves it either closed with
    // all its figures or still open. Throws DatabaseError when the shift is not open.
    DayCloseReport closeShift(std::int64_t shiftId, const std::vector<CountedAmount>& counted,
                              const std::vector<PaymentModeName>& modes, const DayCloseGstins& gstins = {});
    // Closed shifts, newest first.
    std::vector<ShiftRecord> getClosedShifts();

    // ---- uploaded bills ----------------------------------------------------------------------

    // How far back the history shows uploaded bills for reprinting.
    static constexpr int kUploadedBillsShownDays = 30;
    // The sync_status of a record read from the journal after its upload: the server has it.
    static constexpr std::int64_t kUploadedSyncStatus = 1;
    // The bills the server accepted, as the journal keeps them, created from the start of the day
    // `days` days ago on, newest first: headers only with their number of lines, as the history
    // lists them, each marked uploaded (kUploadedSyncStatus); cancelled ones included. Read only.
    // A record that cannot be read is left out, with a warning in the log.
    std::vector<StoredSaleSummary> getUploadedJournalSummaries(int days = kUploadedBillsShownDays);
    // An uploaded bill whole, lines and payments included, as the journal keeps it (marked
    // uploaded); none when the journal holds no uploaded bill of that id.
    std::optional<OfflineSaleRecord> getUploadedJournalSale(std::int64_t saleId);

    bool hasUnsyncedSales();
    // How many stored sales wait for upload.
    std::int64_t countUnsyncedSales();
    // How many of those are orders, which are never uploaded (an order becomes an invoice first).
    std::int64_t countStoredOrders();
    // Whether any stored sale carries an invoice number (a converted order included).
    bool hasOfflineSaleWithInvoiceNumber();

private:
    struct SaleRow;
    enum class Rewrite { Invoice, Order, Conversion };

    DatabaseConnection& connection();
    // Creates a missing file for this user only, and takes others' access away from an existing
    // one at the default location.
    void prepareFile(const QString& path) const;
    // Throws DatabaseError naming the file and what is wrong when it is not an offline sales
    // database this program can use (see OfflineDatabaseSchema::problem). Writes nothing.
    static void checkIsOurs(SQLite::Database& db, const QString& path);
    LocalDateTime now() const;

    std::int64_t storeInvoice(const QString& invoiceNumber, const SaleValues& values, bool advanceSequence);
    void convertOrder(std::int64_t saleId, const QString& invoiceNumber, const SaleValues& values,
                      bool advanceSequence);
    std::int64_t storeSale(const SaleRow& row, const std::vector<CartProduct>& items, const PaymentAmounts* payments,
                           bool advanceSequence);
    void rewriteSale(Rewrite kind, const SaleRow& row, const std::vector<CartProduct>& items,
                     const PaymentAmounts* payments, std::int64_t saleId, bool advanceSequence);
    void insertItems(DatabaseConnection& c, std::int64_t saleId, const std::vector<CartProduct>& items) const;
    static void insertPayments(DatabaseConnection& c, std::int64_t saleId, const PaymentAmounts& payments);
    static void advanceSequence(DatabaseConnection& c);
    // Writes the journal entry of the stored sale as it now stands (read back from the file), inside
    // the caller's transaction. An id not stored writes nothing.
    static void journalSale(DatabaseConnection& c, std::int64_t saleId, const std::string& at);
    // Marks the sale's journal entry uploaded, inside the transaction that deletes the accepted sale.
    static void journalUploaded(DatabaseConnection& c, std::int64_t saleId, const std::string& at);
    // Removes journal entries and closed shifts older than kJournalKeptDays, keeping what an open
    // shift or a stored sale still needs. Run once per open.
    void pruneJournal(DatabaseConnection& c) const;
    static std::vector<JournalEntry> readJournal(DatabaseConnection& c, const LocalDateTime& from,
                                                 const std::optional<LocalDateTime>& until);
    static std::optional<ShiftRecord> readShift(DatabaseConnection& c, std::int64_t shiftId);
    static std::vector<CashMove> readCashMoves(DatabaseConnection& c, std::int64_t shiftId);
    // What a shift's report is made from, up to just past now.
    DayCloseInput reportInput(DatabaseConnection& c, const ShiftRecord& shift,
                              const std::vector<PaymentModeName>& modes, const DayCloseGstins& gstins);
    static std::optional<OfflineSaleRecord> readSale(DatabaseConnection& c, std::int64_t saleId);
    HeldBillRow insertHeldBill(DatabaseConnection& c, const NewHeldBill& bill, std::optional<std::int64_t> replacing);
    static void settleHeldBill(DatabaseConnection& c, std::optional<std::int64_t> heldBillId);
    static void readLinesAndPayments(DatabaseConnection& c, OfflineSaleRecord& sale);

    LocalStorageService& m_storage;
    const Clock& m_clock;
    std::unique_ptr<DatabaseConnection> m_connection;
    // The file of the connection (or of the open being tried), for the words of a failure.
    QString m_path;
    std::uint64_t m_saleChanges = 0;
};

} // namespace kalvory
