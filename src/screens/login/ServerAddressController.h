#pragma once

#include "framework/Controller.h"
#include "framework/TextField.h"

#include <QCoro/QCoroTask>
#include <QString>

class QNetworkAccessManager;

namespace kalvory {

class Notifier;
class ServiceRegistry;

// The ERP server's address as the shop sees it on the sign-in and settings screens: what is in use,
// typing a new one, testing it with a request, and saving it into the settings store. Saving also
// points this run's API clients at it. When --api-url or KALVORY_API_URL gave the address, it is
// shown but cannot be changed here.
class ServerAddressController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY checkingChanged)
public:
    enum class Tone { Neutral, Good, Bad };
    Q_ENUM(Tone)

    // `editable`: false on screens where a signed-in user works against the address in use.
    ServerAddressController(ServiceRegistry& registry, Notifier& notifier, bool editable);
    ~ServerAddressController() override;

    TextField addressController;

    // The address the API clients use now ("" when none is known yet).
    QString activeAddress() const;
    // No address yet: the sign-in screen asks for it before anything else.
    bool needsAddress() const { return activeAddress().isEmpty(); }
    bool isFixedByOption() const;
    bool isEditable() const { return m_editable && !isFixedByOption(); }

    QString status() const { return m_status; }
    Tone tone() const { return m_tone; }
    bool isChecking() const { return m_checking; }

    // Sends one request to the typed address and reports what answered in `status`.
    QCoro::Task<> test();
    // Checks the typed address against the rules and saves it; a refused one changes nothing and
    // says why. Another address than the one in use is refused while sales are stored: they go to
    // the server they were made for. Returns whether the typed address is now the one in use.
    bool save();
    // Before signing in: an address must be in use, and one typed but not saved is saved first.
    bool readyForSignIn();

Q_SIGNALS:
    void statusChanged(const QString& status);
    void checkingChanged(bool checking);
    // The field should take the keyboard (and a collapsed section open) to show a problem.
    void attentionRequested();

private:
    void setStatus(const QString& status, Tone tone);
    void setChecking(bool checking);
    void apply(const QUrl& url);
    // Whether sales wait for upload (also when that cannot be read).
    bool salesMayBeStored() const;

    ServiceRegistry& m_registry;
    Notifier& m_notifier;
    QNetworkAccessManager* m_network;
    bool m_editable;
    bool m_checking = false;
    QString m_status;
    Tone m_tone = Tone::Neutral;
};

} // namespace kalvory
