#include "app/AppOptions.h"

#include <QCommandLineParser>
#include <QHostAddress>

namespace kalvory {

namespace {

QString fromEnvironment(const QStringList& environment, const QString& name) {
    const QString prefix = name + u'=';
    for (const QString& entry : environment)
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    return {};
}

bool isLoopback(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QString> apiUrlProblem(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The server address \"%1\" is not a valid URL.").arg(url.toString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") && !isLoopback(url.host()))
        return QStringLiteral("The server address \"%1\" is not secure: use https:// (plain http:// is allowed only for "
                              "this computer, such as 127.0.0.1 or localhost).")
            .arg(url.toString());
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))
        return QStringLiteral("The server address \"%1\" must start with https://.").arg(url.toString());
    if (!url.path().endsWith(QStringLiteral("/api/")))
        return QStringLiteral("The server address \"%1\" must end in /api/.").arg(url.toString());
    if (!url.userInfo().isEmpty())
        return QStringLiteral("The server address must not carry a user name or password.");
    return std::nullopt;
}

AppOptions parseAppOptions(const QStringList& arguments, const QStringList& environment) {
    AppOptions options;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("KALVORY counter billing."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption apiUrl(
        QStringLiteral("api-url"),
        QStringLiteral("The ERP server's base URL, ending in /api/ (environment: KALVORY_API_URL). It must be https://; "
                       "http:// is accepted only for 127.0.0.1, ::1 or localhost. Default: %1").arg(kDefaultApiUrl),
        QStringLiteral("url"));
    const QCommandLineOption probeHost(
        QStringLiteral("probe-host"),
        QStringLiteral("The host name looked up to tell whether this PC is online (environment: KALVORY_PROBE_HOST). "
                       "Default: %1").arg(kDefaultProbeHost),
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

    if (!parser.parse(arguments)) {
        options.action = AppOptions::Action::Fail;
        options.message = parser.errorText();
        return options;
    }
    if (parser.isSet(helpOption)) {
        options.action = AppOptions::Action::ShowHelp;
        options.message = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("kalvory"));
        return options;
    }
    if (parser.isSet(versionOption)) {
        options.action = AppOptions::Action::ShowVersion;
        options.message = QStringLiteral("kalvory %1").arg(QStringLiteral(KALVORY_VERSION));
        return options;
    }

    auto pick = [&](const QCommandLineOption& option, const QString& variable, const QString& fallback) {
        if (parser.isSet(option))
            return parser.value(option);
        const QString value = fromEnvironment(environment, variable);
        return value.isEmpty() ? fallback : value;
    };

    const QString url = pick(apiUrl, QStringLiteral("KALVORY_API_URL"), kDefaultApiUrl);
    options.config.apiBaseUrl = QUrl(url, QUrl::StrictMode);
    if (const auto problem = apiUrlProblem(options.config.apiBaseUrl)) {
        options.action = AppOptions::Action::Fail;
        options.message = *problem;
        return options;
    }
    options.config.probeHost = pick(probeHost, QStringLiteral("KALVORY_PROBE_HOST"), kDefaultProbeHost).trimmed();
    if (options.config.probeHost.isEmpty() || options.config.probeHost.contains(u' ')) {
        options.action = AppOptions::Action::Fail;
        options.message = QStringLiteral("The probe host \"%1\" is not a host name.").arg(options.config.probeHost);
        return options;
    }
    const QString vault = pick(tokenVault, QStringLiteral("KALVORY_TOKEN_VAULT"), QStringLiteral("keychain"));
    if (vault != QStringLiteral("keychain") && vault != QStringLiteral("memory")) {
        options.action = AppOptions::Action::Fail;
        options.message = QStringLiteral("--token-vault must be \"keychain\" or \"memory\", not \"%1\".").arg(vault);
        return options;
    }
    options.config.volatileToken = vault == QStringLiteral("memory");
    return options;
}

} // namespace kalvory
