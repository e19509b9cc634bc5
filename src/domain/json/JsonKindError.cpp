/*
 * Grows the path at its front as the error travels outwards and rebuilds the stored message after
 * each change, so what() only has to return it.
 */
#include "domain/json/JsonKindError.h"

#include <utility>

namespace kalvory {

JsonKindError::JsonKindError(std::string expected, std::string path)
    : m_expected(std::move(expected)), m_path(std::move(path)) {
    _rebuildMessage();
}

void JsonKindError::prependKey(std::string_view key) {
    std::string joined(key);
    // Indexes attach without a dot: "a" before "[2].b" gives "a[2].b", before "b" it gives "a.b".
    if (!m_path.empty() && m_path.front() != '[') {
        joined += '.';
    }
    m_path = joined + m_path;
    _rebuildMessage();
}

void JsonKindError::prependIndex(std::size_t index) {
    std::string joined = '[' + std::to_string(index) + ']';
    if (!m_path.empty() && m_path.front() != '[') {
        joined += '.';
    }
    m_path = joined + m_path;
    _rebuildMessage();
}

void JsonKindError::_rebuildMessage() {
    m_message = "JSON value of the wrong kind at \"" + m_path + "\": expected " + m_expected;
}

} // namespace kalvory
