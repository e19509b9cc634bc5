#pragma once

// Helpers for tests that check ESC/POS output as printed lines rather than as opaque bytes.

#include "domain/escpos/EscPosReader.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kalvory::testing {

inline escpos::PrintedDocument readPrinted(const std::vector<std::uint8_t>& bytes) {
    return escpos::EscPosReader().read(bytes);
}

inline QStringList printedTexts(const std::vector<std::uint8_t>& bytes) {
    QStringList out;
    for (const std::string& line : readPrinted(bytes).texts()) {
        out << QString::fromStdString(line);
    }
    return out;
}

inline QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace kalvory::testing
