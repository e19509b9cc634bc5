/*
 * Reads and writes printer settings as JSON values in the key-value store. No copy is held here,
 * so each getter asks the store again. A value that is missing or of the wrong type reads as the
 * default instead of failing.
 */
#include "printing/PrinterSettings.h"

#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"

#include <boost/json.hpp>

#include <stdexcept>

namespace kalvory {

namespace bj = boost::json;

escpos::Paper PrinterSettings::paperFor(const QString& address) const {
    const auto stored = m_storage.store().read(kPaperKey);
    if (!stored || !stored->is_object()) {
        return {};
    }
    const bj::object& byAddress = stored->get_object();
    const auto it = byAddress.find(address.toStdString());
    if (it == byAddress.end() || !it->value().is_int64()) {
        return {};
    }
    const auto dots = it->value().get_int64();
    if (!escpos::Paper::isValid(static_cast<int>(dots))) {
        return {};
    }
    return escpos::Paper{static_cast<int>(dots)};
}

void PrinterSettings::setPaperFor(const QString& address, int lineDots) {
    if (!escpos::Paper::isValid(lineDots)) {
        throw std::invalid_argument("A receipt printer has between 192 and 832 dots per line, in steps of 8");
    }
    const auto stored = m_storage.store().read(kPaperKey);
    // Starts from the stored object because one key holds the paper of all printers: writing a
    // fresh object would drop the others. A stored value that is not an object is replaced.
    bj::object byAddress = stored && stored->is_object() ? stored->get_object() : bj::object();
    byAddress[address.toStdString()] = lineDots;
    m_storage.store().write(kPaperKey, byAddress);
}

bool PrinterSettings::reprintMarks() const {
    const auto stored = m_storage.store().read(kReprintMarksKey);
    // Only a stored false switches the marks off; nothing stored, or a value that is not a bool,
    // leaves them on.
    return !(stored && stored->is_bool() && !stored->get_bool());
}

void PrinterSettings::setReprintMarks(bool on) { m_storage.store().write(kReprintMarksKey, bj::value(on)); }

QString PrinterSettings::failedPrinter() const {
    const auto stored = m_storage.store().read(kFailedPrinterKey);
    return stored && stored->is_string() ? QString::fromStdString(std::string(stored->get_string())) : QString();
}

void PrinterSettings::setFailedPrinter(const QString& address) {
    m_storage.store().write(kFailedPrinterKey, bj::value(address.toStdString()));
}

void PrinterSettings::clearFailedPrinter() {
    // An empty address stands for no failed printer, so nothing is removed then.
    if (!failedPrinter().isEmpty()) {
        m_storage.store().remove(kFailedPrinterKey);
    }
}

} // namespace kalvory
