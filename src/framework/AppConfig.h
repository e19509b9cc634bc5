#pragma once

#include <QString>
#include <QUrl>

namespace kalvory {

// Run-time settings that do not live in the settings store: they come from the command line or the
// environment (see the application's --help).
struct AppConfig {
    QUrl apiBaseUrl;               // ends in "/api/"; empty until a server address is known
    QString probeHost;             // the host name whose DNS lookup tells whether the PC is online
    bool volatileToken = false;    // keep the sign-in token in memory only (tests, kiosks without a keyring)
    bool apiUrlFromOption = false; // --api-url / KALVORY_API_URL fixed the address for this run
};

} // namespace kalvory
