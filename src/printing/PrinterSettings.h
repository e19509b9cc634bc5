#pragma once

#include "domain/escpos/EscPosTypes.h"

#include <QString>

namespace kalvory {

class LocalStorageService;

// Printer settings kept in the settings store beside the remembered printer: the paper of each
// printer (by address; a printer never set up prints on the default 80 mm / 576-dot paper) and
// whether reprints carry the "DUPLICATE" / "CANCELLED" mark (on unless switched off).
class PrinterSettings final {
public:
    static inline const QString kPaperKey = QStringLiteral("PRINTER_PAPER");
    static inline const QString kReprintMarksKey = QStringLiteral("REPRINT_MARKS");

    explicit PrinterSettings(LocalStorageService& storage) : m_storage(storage) {}

    [[nodiscard]] escpos::Paper paperFor(const QString& address) const;
    // Dots outside what a receipt printer can have are refused (std::invalid_argument).
    void setPaperFor(const QString& address, int lineDots);

    [[nodiscard]] bool reprintMarks() const;
    void setReprintMarks(bool on);

private:
    LocalStorageService& m_storage;
};

} // namespace kalvory
