/*
 * Keeps the customer display choice in the settings store as one JSON object with the fields "on"
 * and "screen".
 */
#include "screens/common/CustomerDisplaySettings.h"

#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"

#include <boost/json.hpp>

namespace kalvory {

namespace bj = boost::json;

CustomerDisplayChoice CustomerDisplaySettings::choice() const {
    CustomerDisplayChoice choice;
    const auto stored = m_storage.store().read(kKey);
    if (!stored || !stored->is_object()) {
        return choice; // never set, or of another shape: off
    }
    const bj::object& o = stored->get_object();
    // Each field is checked on its own, and one that is missing or of the wrong type keeps its
    // default: {"on": true, "screen": 5} gives a display that is on with no screen named.
    if (const auto* on = o.if_contains("on"); on && on->is_bool()) {
        choice.on = on->get_bool();
    }
    if (const auto* screen = o.if_contains("screen"); screen && screen->is_string()) {
        choice.screen = QString::fromStdString(std::string(screen->get_string())).trimmed();
    }
    return choice;
}

void CustomerDisplaySettings::setChoice(const CustomerDisplayChoice& choice) {
    bj::object o;
    o["on"] = choice.on;
    o["screen"] = choice.screen.trimmed().toStdString();
    m_storage.store().write(kKey, o);
}

} // namespace kalvory
