/*
 * Holds the server address for the sign-in and settings screens and lets the user type, test and
 * save another. test() sends a request and only reports the outcome, while save() validates the
 * address, stores it and hands it to the run's AppConfig and API clients through apply().
 * readyForSignIn() is the gate before a sign-in and falls back on save() when no address is in use
 * or another one was typed. Outcomes reach the screen as a status text with a tone, and
 * attentionRequested asks it to bring the field forward.
 */
#include "screens/login/ServerAddressController.h"

#include "framework/AppConfig.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "net/ServerAddress.h"
#include "storage/LocalStorageService.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace kalvory {

namespace {

const QString kTitle = QStringLiteral("Server");

} // namespace

ServerAddressController::ServerAddressController(ServiceRegistry& registry, Notifier& notifier, bool editable)
    : m_registry(registry), m_notifier(notifier), m_network(new QNetworkAccessManager(this)), m_editable(editable) {
    addressController.setText(activeAddress());
    addressController.setReadOnly(!isEditable());
    // The first matching case wins. An editable screen with an address in use matches none of them
    // and starts with an empty status. m_status is set directly, since nothing can be connected to
    // the signals yet; a view has to read status() once itself.
    if (isFixedByOption()) {
        m_status = QStringLiteral("Set by --api-url or KALVORY_API_URL for this run.");
    } else if (needsAddress() && m_editable) {
        m_status = QStringLiteral(
            "Enter your ERP server's address (ask your administrator), e.g. https://erp.example.in/api/");
    } else if (!m_editable) {
        m_status =
            QStringLiteral("To use another server, sign out first: stored sales go to the server they were made for.");
    }
}

ServerAddressController::~ServerAddressController() = default;

// Read from AppConfig on every call and not cached, so a change made by apply() shows at once.
QString ServerAddressController::activeAddress() const {
    const auto* config = m_registry.tryFind<AppConfig>();
    return config ? config->apiBaseUrl.toString() : QString();
}

bool ServerAddressController::isFixedByOption() const {
    const auto* config = m_registry.tryFind<AppConfig>();
    return config && config->apiUrlFromOption;
}

// The tone is stored before the signal goes out because listeners read tone() while handling it.
void ServerAddressController::setStatus(const QString& status, Tone tone) {
    m_tone = tone;
    if (status == m_status) {
        Q_EMIT statusChanged(m_status); // the tone may have changed
        return;
    }
    m_status = status;
    Q_EMIT statusChanged(m_status);
}

void ServerAddressController::setChecking(bool checking) {
    if (checking == m_checking) {
        return;
    }
    m_checking = checking;
    Q_EMIT checkingChanged(checking);
}

QCoro::Task<> ServerAddressController::test() {
    if (m_checking) {
        co_return;
    }
    // Taken once before the wait, so typing on while the check runs does not change which address
    // is checked or named.
    const QUrl url = serverAddress::fromTyped(addressController.text());
    if (url.isEmpty()) {
        setStatus(QStringLiteral("Enter the server address first."), Tone::Bad);
        Q_EMIT attentionRequested();
        co_return;
    }
    // The controller can be destroyed while the check is awaited; after that no member may be
    // touched.
    QPointer<ServerAddressController> self(this);
    setChecking(true);
    setStatus(QStringLiteral("Checking %1 ...").arg(url.toString()), Tone::Neutral);
    auto check = checkServer(*m_network, url);
    const ServerCheckResult result = co_await std::move(check);
    if (!self) {
        co_return;
    }
    setChecking(false);
    setStatus(result.message, result.kind == ServerCheckResult::Kind::Reachable ? Tone::Good : Tone::Bad);
}

// Each refusal returns before anything is stored or applied, so the address in use stays as it
// was.
bool ServerAddressController::save() {
    if (!isEditable()) {
        return false;
    }
    const QUrl url = serverAddress::fromTyped(addressController.text());
    if (url.isEmpty()) {
        setStatus(QStringLiteral("Enter the server address first."), Tone::Bad);
        m_notifier.error(QStringLiteral("Enter your ERP server's address before signing in."), kTitle);
        Q_EMIT attentionRequested();
        return false;
    }
    if (const auto problem = serverAddress::problem(url)) {
        setStatus(*problem, Tone::Bad);
        m_notifier.error(*problem, kTitle);
        Q_EMIT attentionRequested();
        return false;
    }
    auto* storage = m_registry.find<LocalStorageService>();
    storage->setServerUrl(url.toString());
    apply(url);
    addressController.setText(url.toString());
    // Comes after apply(), because the section redraws its toggle from activeAddress() when the
    // status changes.
    setStatus(QStringLiteral("Saved: %1").arg(url.toString()), Tone::Good);
    qCInfo(lcApp).noquote() << QStringLiteral("Server address saved: ") + url.toString();
    return true;
}

// With A in use, a field that still reads A passes without saving, B goes through save(), and an
// emptied field also reaches save(), which refuses it. The needsAddress() test is needed because
// an empty field would otherwise equal an empty active address and pass.
bool ServerAddressController::readyForSignIn() {
    if (isFixedByOption()) {
        return true;
    }
    const QUrl typed = serverAddress::fromTyped(addressController.text());
    if (!needsAddress() && typed == QUrl(activeAddress())) {
        return true;
    }
    return save();
}

// Afterwards activeAddress() returns this address, whether AppConfig existed or is created here.
// An API client that tryFind() does not return is skipped.
void ServerAddressController::apply(const QUrl& url) {
    if (auto* config = m_registry.tryFind<AppConfig>()) {
        config->apiBaseUrl = url;
    } else {
        m_registry.put(std::make_unique<AppConfig>(AppConfig{url, {}, false, false}),
                       ServiceRegistry::Lifetime::Service);
    }
    // The run's API clients were made with the old address; later ones read the new one.
    if (auto* auth = m_registry.tryFind<AuthService>()) {
        auth->setBaseUrl(url.toString());
    }
    if (auto* common = m_registry.tryFind<CommonService>()) {
        common->setBaseUrl(url.toString());
    }
}

} // namespace kalvory
