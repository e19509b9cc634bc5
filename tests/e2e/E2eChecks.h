#pragma once

// Reading what a whole-app run left behind: the SQLite file (read-only, outside the application)
// and the receipts that reached the CUPS test queue.

#include "support/PrintedLines.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kalvory::test {

// The first column of the first row of `sql` as text, or none (no row, no file, an error).
inline std::optional<QString> queryText(const QString& databaseFile, const char* sql) {
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + databaseFile.toUtf8() + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<QString> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        value = text ? QString::fromUtf8(text) : QString();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The raw CUPS queue of scripts/services.d/cups.sh appends every job it prints to this file: a
// printer the application finds as "kalvory-test".
inline const QString kReceiptQueue = QStringLiteral("kalvory-test");
inline const QString kReceiptCapture = QStringLiteral("/tmp/kalvory-capture.bin");

// How much the capture holds now: take it before printing, read what came after it.
inline qint64 captureMark() { return QFile(kReceiptCapture).size(); }

// The bytes printed after `mark`, once some arrived and the file stopped growing; empty on timeout.
inline std::vector<std::uint8_t> waitForPrintedSince(qint64 mark, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    qint64 seen = -1;
    while (!deadline.hasExpired()) {
        const qint64 size = QFile(kReceiptCapture).size();
        if (size > mark && size == seen) {
            break;
        }
        seen = size;
        QThread::msleep(200);
    }
    QFile file(kReceiptCapture);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= mark || !file.seek(mark)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The printed lines of the receipt bytes (through the ESC/POS reader).
inline QStringList receiptLines(const std::vector<std::uint8_t>& bytes) {
    return kalvory::testing::printedTexts(bytes);
}

} // namespace kalvory::test
