#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

namespace kalvory {

class HistoryController;
class LocalStorageService;
struct OfflineSaleRecord; // domain/records/OfflineSaleRecord.h (kept out of moc's way)

// What a sale card shows, as texts. Made once per reload, so painting thousands of cards formats
// nothing.
struct SaleCardTexts {
    QString number;      // "#1001" or "ORDER NO - 3"
    QString invoiceLine; // "INVOICE NO - 1001" (order mode, sales with an invoice number), else ""
    QString details;     // "Asha · 2 items · 15 Dec 2026, 10:00 AM"
    QString total;       // "236.00"
    bool cancelled = false;
    bool uploaded = false; // a bill the journal keeps after its upload
    // The badge: "Uploaded" ("Cancelled, Uploaded") for an uploaded bill; "Pending Sync" ("Stored Order" for an order,
    // which is not uploaded), "Cancelled", or for a sale whose upload was sent and never confirmed "Sent, Not
    // Confirmed" / "Cancelled, Not Confirmed".
    QString status;

    static SaleCardTexts of(const OfflineSaleRecord& sale, bool orderMode, std::size_t itemCount);
    // The card's texts as one line for screen readers.
    QString spoken() const;
};

// Number forms of the history screen.
struct HistoryFormat {
    // Two decimals, no currency sign, no thousands separator: "236.00", "-0.25".
    static QString amount(double value);
    // A whole quantity as an integer ("2"), any other as the shortest text that reads back the
    // same ("2.5", "0.333").
    static QString quantity(double value);
    // "1 item", "3 items", "0 items".
    static QString itemCount(std::size_t count);
};

// The history's sales as a list for the view: one row per sale of the controller, in its order.
// A row can be expanded; which rows are expanded is kept by sale id across reloads.
class SalesListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        InvoiceLineRole,
        DetailsRole,
        TotalRole,
        CancelledRole,
        ExpandedRole,
        SaleIdRole,
        StatusRole,
        UploadedRole,
    };

    SalesListModel(HistoryController& controller, LocalStorageService& storage, QObject* parent = nullptr);
    ~SalesListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const OfflineSaleRecord& sale(int row) const;
    const SaleCardTexts& texts(int row) const { return m_texts[std::size_t(row)]; }
    bool isExpanded(int row) const;
    void setExpanded(int row, bool expanded);
    void toggleExpanded(int row) { setExpanded(row, !isExpanded(row)); }
    // The cached payment method's name for an id, "Unknown Payment" when there is none.
    QString paymentName(std::int64_t paymentModeId) const;

    // Re-reads the controller's list (and the cached payment methods).
    void reload();

Q_SIGNALS:
    void expandedChanged(int row, bool expanded);

private:
    HistoryController& m_controller;
    LocalStorageService& m_storage;
    std::vector<SaleCardTexts> m_texts;
    QSet<std::int64_t> m_expanded;
    QHash<std::int64_t, QString> m_paymentNames;
};

} // namespace kalvory
