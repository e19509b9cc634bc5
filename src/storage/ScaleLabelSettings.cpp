/*
 * Converts between a JSON array in the settings store and the label formats held in memory.
 * Reading passes each array entry through formatFrom, which admits it only if its fields have the
 * right types and ranges and the domain check finds no problem. Writing checks the list as a whole
 * first, then stores objects under the same keys that formatFrom looks up. Those keys and the two
 * words for "holds" are the storage format: changed on one side only, they make stored entries
 * drop out on the next read.
 */
#include "storage/ScaleLabelSettings.h"

#include "storage/LocalStorageService.h"

#include <boost/json.hpp>

#include <stdexcept>

namespace kalvory {

namespace bj = boost::json;

namespace {

constexpr std::string_view kWeight = "weight";
constexpr std::string_view kPrice = "price";

// Checking 0 to 100 before the cast means it cannot lose digits: 5 passes, while -1, 101, the text
// "5" and the floating-point 5.0 give nothing.
std::optional<int> smallInt(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_int64() || v->get_int64() < 0 || v->get_int64() > 100) {
        return std::nullopt;
    }
    return static_cast<int>(v->get_int64());
}

std::optional<sale::ScaleLabelFormat> formatFrom(const bj::value& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const bj::object& o = entry.get_object();
    const auto* prefix = o.if_contains("prefix");
    const auto* holds = o.if_contains("holds");
    const auto itemCode = smallInt(o, "item_code_digits");
    const auto digits = smallInt(o, "value_digits");
    const auto decimals = smallInt(o, "value_decimals");
    if (!prefix || !prefix->is_string() || !holds || !holds->is_string() || !itemCode || !digits || !decimals) {
        return std::nullopt;
    }
    sale::ScaleLabelFormat f;
    f.prefix = std::string(prefix->get_string());
    if (holds->get_string() == kWeight) {
        f.holds = sale::ScaleLabelFormat::Holds::Weight;
    } else if (holds->get_string() == kPrice) {
        f.holds = sale::ScaleLabelFormat::Holds::Price;
    } else {
        return std::nullopt;
    }
    f.itemCodeDigits = *itemCode;
    f.valueDigits = *digits;
    f.valueDecimals = *decimals;
    // The checks above look at one field at a time; the domain rule judges the finished format.
    if (sale::scaleLabelFormatProblem(f)) {
        return std::nullopt;
    }
    return f;
}

} // namespace

std::vector<sale::ScaleLabelFormat> ScaleLabelSettings::formats() const {
    std::vector<sale::ScaleLabelFormat> out;
    const auto stored = m_storage.store().read(kKey);
    if (!stored || !stored->is_array()) {
        return out;
    }
    for (const bj::value& entry : stored->get_array()) {
        if (auto f = formatFrom(entry)) {
            out.push_back(std::move(*f));
        }
    }
    // Entries that clash (stored by hand) are kept: the counter takes the longest prefix, and the
    // settings screen refuses to save them until one goes.
    return out;
}

StoreWrite ScaleLabelSettings::setFormats(const std::vector<sale::ScaleLabelFormat>& formats) {
    if (const auto problem = sale::scaleLabelFormatsProblem(formats)) {
        throw std::invalid_argument(*problem);
    }
    bj::array list;
    for (const sale::ScaleLabelFormat& f : formats) {
        // Boost.JSON stores the int counts as int64, the only number kind smallInt accepts when
        // reading back.
        list.push_back(bj::object{{"prefix", f.prefix},
                                  {"item_code_digits", f.itemCodeDigits},
                                  {"holds", f.holds == sale::ScaleLabelFormat::Holds::Weight ? kWeight : kPrice},
                                  {"value_digits", f.valueDigits},
                                  {"value_decimals", f.valueDecimals}});
    }
    // An empty list removes the key; formats() reads an absent key as no formats.
    if (list.empty()) {
        return m_storage.store().remove(kKey);
    }
    return m_storage.store().write(kKey, list);
}

} // namespace kalvory
