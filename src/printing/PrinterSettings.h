#pragma once

#include "domain/escpos/EscPosTypes.h"

#include <QString>

namespace kalvory {

class LocalStorageService;

// Printer settings kept in the settings store beside the remembered printer: the paper of each
// printer (by address; a printer never set up prints on the default 80 mm / 576-dot paper) and
// whether reprints carry the "DUPLICATE" / "CANCELLED" mark (on unless switched off), and which
// remembered printer failed its last print.
class PrinterSettings final {
public:
    static inline const QString kPaperKey = QStringLiteral("PRINTER_PAPER");
    static inline const QString kReprintMarksKey = QStringLiteral("REPRINT_MARKS");
    static inline const QString kFailedPrinterKey = QStringLiteral("PRINTER_FAILED");

    explicit PrinterSettings(LocalStorageService& storage) : m_storage(storage) {}

    [[nodiscard]] escpos::Paper paperFor(const QString& address) const;
    // Dots outside what a receipt printer can have are refused (std::invalid_argument).
    void setPaperFor(const QString& address, int lineDots);

    [[nodiscard]] bool reprintMarks() const;
    void setReprintMarks(bool on);

    // The address of the remembered printer whose last print failed: it is not taken again without
    // asking (at the next start or screen), until it is chosen again or prints.
    [[nodiscard]] QString failedPrinter() const;
    void setFailedPrinter(const QString& address);
    void clearFailedPrinter();

private:
    LocalStorageService& m_storage;
};

} // namespace kalvory
