#pragma once

#include "domain/escpos/EscPosTypes.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace kalvory {

// Draws receipt lines in scripts the printer's character set lacks (Devanagari, Tamil, ... and the
// rupee sign) with the fonts installed on this PC (Noto on Debian: fonts-noto-core). The picture
// keeps the line's column layout: each column's text in its own dots, aligned as the text would be,
// wrapping inside its column. A line with a character no installed font has is left to the plain
// text fallback.
class ReceiptLineRenderer final : public escpos::LineRenderer {
public:
    ReceiptLineRenderer();

    [[nodiscard]] std::optional<escpos::RasterImage> render(const std::vector<escpos::RasterPiece>& pieces,
                                                            int lineDots) const override;

    // The font families tried, in order (empty when no font for an Indian script is installed).
    [[nodiscard]] const QStringList& families() const { return m_families; }

private:
    // The families with the text's own script first, so shaping uses that script's font.
    QStringList _familiesFor(const QString& text) const;

    QStringList m_families;
    QList<QPair<char32_t, QString>> m_scriptFamilies; // first code point of a script block, family
};

// The renderer the application prints with; nullptr where fonts cannot be drawn (no GUI
// application, as in console tools and some tests).
const escpos::LineRenderer* receiptLineRenderer();

} // namespace kalvory
