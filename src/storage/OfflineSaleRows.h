#pragma once

#include "domain/LocalDateTime.h"
#include "domain/records/OfflineSaleRecord.h"

#include <QDateTime>

#include <cstdint>

namespace SQLite {
class Column;
class Statement;
} // namespace SQLite

namespace kalvory {

struct CartProduct;

// The column lists of the sales tables and the conversion between their rows and the records.
//
// Reading is strict: a value of the wrong kind for its column (a text where a number belongs, a
// blob anywhere) or a `created_at` that is not a date-time throws DatabaseError naming the sale
// and the column, instead of inventing a value.
class OfflineSaleRows final {
public:
    // Column lists in the positions the build functions expect.
    static const char* const kSaleColumns;
    static const char* const kItemColumns;
    static const char* const kPaymentColumns;
    // INSERT INTO offline_sale_items with one placeholder per column after `sale_id`.
    static const char* const kInsertItem;

    // The sale's header from a row selected with kSaleColumns; items and payments are left empty.
    static OfflineSaleRecord buildSale(const SQLite::Statement& row);
    static OfflineSaleItemRecord buildItem(const SQLite::Statement& row, std::int64_t saleId);
    static OfflineSalePaymentRecord buildPayment(const SQLite::Statement& row, std::int64_t saleId);

    // A nullable column of the journal and shift tables: none for NULL (or a time that does not read).
    static std::optional<std::string> optionalText(const SQLite::Column& column);
    static std::optional<LocalDateTime> optionalTime(const SQLite::Column& column);

    // Binds one cart line to kInsertItem, with the GST and cess percent it was taxed at by `at`.
    // Throws DatabaseError for a line without identity.
    static void bindItem(SQLite::Statement& insert, std::int64_t saleId, const CartProduct& line,
                         const LocalDateTime& at);
};

} // namespace kalvory
