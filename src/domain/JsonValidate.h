#pragma once

#include <string_view>

namespace kalvory {

// True when the text is one well-formed JSON value. Builds no document, so checking a catalogue of
// hundreds of megabytes costs one pass over its bytes.
bool isValidJson(std::string_view text);

} // namespace kalvory
