#pragma once

#include "framework/AppConfig.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kalvory {

// What the command line asked for.
struct AppOptions {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    AppConfig config;
    QString message; // help text, version, or why the options were refused
};

// Reads the arguments (argv[0] first), falling back to KALVORY_API_URL, KALVORY_PROBE_HOST and
// KALVORY_TOKEN_VAULT from `environment` ("NAME=value" entries). Without --api-url or
// KALVORY_API_URL the server address is left empty: the stored one is used.
AppOptions parseAppOptions(const QStringList& arguments, const QStringList& environment);

// Why the URL cannot be the server's base URL, or none when it can. The bearer token must never
// travel in the clear: only https, or plain http to this machine.
std::optional<QString> apiUrlProblem(const QUrl& url);

} // namespace kalvory
