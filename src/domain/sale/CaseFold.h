#pragma once

namespace kalvory::sale {

// The lower-case form of one Unicode code point (the simple, one-to-one mapping: "É" → "é",
// "Σ" → "σ", "İ" → "i"); every code point without one (digits, Indic letters, …) is returned as
// it is.
char32_t lowerCodePoint(char32_t c);

} // namespace kalvory::sale
