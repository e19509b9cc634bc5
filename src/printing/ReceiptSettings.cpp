/*
 * Reads and writes two JSON objects in the key-value store, one for GST printing and one for UPI
 * payment details. Reading is lenient: a missing key or a value of the wrong type becomes a
 * default instead of an error. Writing replaces the whole object under its key, and a UPI ID is
 * checked both before it is stored and again when it is read back.
 */
#include "printing/ReceiptSettings.h"

#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"

#include <boost/json.hpp>

#include <cctype>
#include <stdexcept>

namespace kalvory {

namespace bj = boost::json;

namespace {

bj::object objectAt(LocalStorageService& storage, const QString& key) {
    const auto stored = storage.store().read(key);
    return stored && stored->is_object() ? stored->get_object() : bj::object();
}

bool flag(const bj::object& o, std::string_view key, bool fallback) {
    const auto* v = o.if_contains(key);
    return v && v->is_bool() ? v->get_bool() : fallback;
}

std::string text(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

ReceiptOptions::Gst ReceiptSettings::gst() const {
    const bj::object o = objectAt(m_storage, kGstKey);
    ReceiptOptions::Gst gst;
    gst.details = flag(o, "details", false);
    gst.composition = flag(o, "composition", false);
    // Anything but the exact text "none" sets hsn, so a missing or non-text value, which text()
    // returns as an empty string, counts as on.
    gst.hsn = text(o, "hsn") != "none";
    return gst;
}

void ReceiptSettings::setGst(const ReceiptOptions::Gst& gst) {
    bj::object o;
    o["details"] = gst.details;
    o["composition"] = gst.composition;
    o["hsn"] = gst.hsn ? "stored" : "none";
    m_storage.store().write(kGstKey, o);
}

ReceiptOptions::Upi ReceiptSettings::upi() const {
    const bj::object o = objectAt(m_storage, kUpiKey);
    ReceiptOptions::Upi upi;
    upi.vpa = text(o, "vpa");
    if (!isUpiId(upi.vpa)) {
        upi.vpa.clear(); // a stored value that is not a UPI ID never reaches a QR code
    }
    upi.payee = text(o, "payee");
    // setUpi stores null for an unset mode; null is not an int64, so modeId then stays unset here.
    if (const auto* mode = o.if_contains("mode_id"); mode && mode->is_int64()) {
        upi.modeId = mode->get_int64();
    }
    upi.everyReceipt = flag(o, "every_receipt", false);
    return upi;
}

// Fills in the name on the returned copy and leaves the store alone, so a later change of the
// company's name is picked up by the next call.
ReceiptOptions::Upi ReceiptSettings::upiFor(const Company& company) const {
    ReceiptOptions::Upi details = upi();
    if (details.payee.empty()) {
        details.payee = company.name;
    }
    return details;
}

void ReceiptSettings::setUpi(const ReceiptOptions::Upi& upi) {
    const std::string vpa(trimmed(upi.vpa));
    // The check comes before the write, so a rejected ID leaves the stored details as they were.
    if (!vpa.empty() && !isUpiId(vpa)) {
        throw std::invalid_argument("Enter the UPI ID as name@handle, for example kalvorystores@okaxis.");
    }
    bj::object o;
    o["vpa"] = vpa;
    o["payee"] = std::string(trimmed(upi.payee));
    if (upi.modeId) {
        o["mode_id"] = *upi.modeId;
    } else {
        o["mode_id"] = nullptr;
    }
    o["every_receipt"] = upi.everyReceipt;
    m_storage.store().write(kUpiKey, o);
}

bool ReceiptSettings::isUpiId(std::string_view text) {
    const std::size_t at = text.find('@');
    // With "shop@okaxis" at is 4, giving the name "shop" and the handle "okaxis". "@okaxis" and
    // "a@b@c" stop here, while "shop@" passes this test and fails on the handle's length below.
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view name = text.substr(0, at);
    const std::string_view handle = text.substr(at + 1);
    if (name.size() > 256 || handle.size() < 2 || handle.size() > 64 ||
        !std::isalpha(static_cast<unsigned char>(handle.front()))) {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    for (const char c : handle) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace kalvory
