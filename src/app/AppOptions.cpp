/*
 * Turns the command line and the environment into one AppOptions value: what to do, with which
 * configuration, and the text to show when the program is not to run. Nothing is printed and the
 * process is not ended here; the caller acts on `action`. The checks run in a fixed order and the
 * first refusal returns at once, so one problem is reported at a time. Each setting comes from its
 * option, else from its environment variable, else from a fallback.
 */
#include "app/AppOptions.h"

#include "net/ServerAddress.h"

#include <QCommandLineParser>

namespace kalvory {

namespace {

// The '=' is part of the prefix, so KALVORY_API_URL does not match an entry for
// KALVORY_API_URL_OLD. The first matching entry wins, and a missing variable gives an empty
// string, just like one set to nothing.
QString fromEnvironment(const QStringList& environment, const QString& name) {
    const QString prefix = name + u'=';
    for (const QString& entry : environment) {
        if (entry.startsWith(prefix)) {
            return entry.mid(prefix.size());
        }
    }
    return {};
}

} // namespace

std::optional<QString> apiUrlProblem(const QUrl& url) { return serverAddress::problem(url); }

AppOptions parseAppOptions(const QStringList& arguments, const QStringList& environment) {
    AppOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KALVORY counter billing."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption apiUrl(
        QStringLiteral("api-url"),
        QStringLiteral(
            "The ERP server's base URL, ending in /api/ (environment: KALVORY_API_URL). It must be https://; "
            "http:// is accepted only for 127.0.0.1, ::1 or localhost. When given, it is used instead of the address "
            "stored on the sign-in screen for this run."),
        QStringLiteral("url"));
    const QCommandLineOption probeHost(
        QStringLiteral("probe-host"),
        QStringLiteral("The host name looked up to tell whether this PC is online (environment: KALVORY_PROBE_HOST). "
                       "Default: none; the ERP server itself is asked (a connection to its host and port)."),
        QStringLiteral("host"));
    const QCommandLineOption tokenVault(
        QStringLiteral("token-vault"),
        QStringLiteral("Where the sign-in token is kept: \"keychain\" (the system's protected storage, the default) or "
                       "\"memory\" (only while the application runs) (environment: KALVORY_TOKEN_VAULT)."),
        QStringLiteral("keychain|memory"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(apiUrl);
    parser.addOption(probeHost);
    parser.addOption(tokenVault);

    // parse() reports a bad option through its result, where process() would end the program
    // itself, and it works before an application object exists. An unknown option is refused even
    // next to --help.
    if (!parser.parse(arguments)) {
        options.action = AppOptions::Action::Fail;
        options.message = parser.errorText();
        return options;
    }
    if (parser.isSet(helpOption)) {
        options.action = AppOptions::Action::ShowHelp;
        // With no application object yet, Qt writes this placeholder where the program name
        // belongs.
        options.message = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("kalvory"));
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.action = AppOptions::Action::ShowVersion;
        options.message = QStringLiteral("kalvory %1").arg(QStringLiteral(KALVORY_VERSION));
        return options;
    }

    // An option on the command line wins even when its value is empty; an empty environment
    // variable counts as not set and gives the fallback.
    auto pick = [&](const QCommandLineOption& option, const QString& variable, const QString& fallback) {
        if (parser.isSet(option)) {
            return parser.value(option);
        }
        const QString value = fromEnvironment(environment, variable);
        return value.isEmpty() ? fallback : value;
    };

    // Without the option the address stored on the sign-in screen is used (the shell reads it).
    const QString url = pick(apiUrl, QStringLiteral("KALVORY_API_URL"), QString());
    if (!url.isEmpty()) {
        options.config.apiBaseUrl = QUrl(url, QUrl::StrictMode);
        // Also true when the address came from KALVORY_API_URL.
        options.config.apiUrlFromOption = true;
        if (const auto problem = serverAddress::problem(options.config.apiBaseUrl, url)) {
            options.action = AppOptions::Action::Fail;
            options.message = *problem;
            return options;
        }
    }
    // Without one the ERP server itself is asked: a shop's own network may have no internet.
    options.config.probeHost = pick(probeHost, QStringLiteral("KALVORY_PROBE_HOST"), QString()).trimmed();
    // Tells a blank host that was given from none at all, as both are empty after trimming:
    // KALVORY_PROBE_HOST set to two spaces is refused, while an absent one passes.
    const bool probeHostGiven =
        parser.isSet(probeHost) || !fromEnvironment(environment, QStringLiteral("KALVORY_PROBE_HOST")).isEmpty();
    if (probeHostGiven && (options.config.probeHost.isEmpty() || options.config.probeHost.contains(u' '))) {
        options.action = AppOptions::Action::Fail;
        options.message = QStringLiteral("The probe host \"%1\" is not a host name.").arg(options.config.probeHost);
        return options;
    }
    const QString vault = pick(tokenVault, QStringLiteral("KALVORY_TOKEN_VAULT"), QStringLiteral("keychain"));
    // Compared exactly, so "Memory" is refused.
    if (vault != QStringLiteral("keychain") && vault != QStringLiteral("memory")) {
        options.action = AppOptions::Action::Fail;
        options.message = QStringLiteral("--token-vault must be \"keychain\" or \"memory\", not \"%1\".").arg(vault);
        return options;
    }
    options.config.volatileToken = vault == QStringLiteral("memory");
    return options;
}

} // namespace kalvory
