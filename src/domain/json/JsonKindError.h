#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace kalvory {

// Thrown when a JSON value from outside has the wrong kind for the field that reads it. A record is
// read all or nothing, so this fails the record and every list or record that contains it.
// path() names the offending value from the outermost value read, e.g.
// "[12].stock_item_batch_units[2].unit_selling_price".
class JsonKindError final : public std::exception {
public:
    explicit JsonKindError(std::string expected, std::string path = {});

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& path() const noexcept { return m_path; }
    const std::string& expected() const noexcept { return m_expected; }

    // The enclosing readers add their part of the path while the error travels outwards.
    void prependKey(std::string_view key);
    void prependIndex(std::size_t index);

private:
    void _rebuildMessage();

    std::string m_expected;
    std::string m_path;
    std::string m_message;
};

} // namespace kalvory
