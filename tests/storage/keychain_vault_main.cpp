// Runs against the real Secret Service (started by with-keyring.sh) or, on Windows, the real
// Credential Manager; not part of the plain glob.
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvory;

class TestKeychainVault : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
#ifndef Q_OS_WIN
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("no session bus: run through with-keyring.sh");
        }
#endif
    }

    void tokenRoundTripsThroughTheKeychainAndNeverTheSettingsFiles() {
        const QString token = QStringLiteral("tok-%1").arg(QDateTime::currentMSecsSinceEpoch());
        KeychainTokenVault vault(QStringLiteral("KALVORY-test"));
        QCoro::waitFor(vault.save(token));
        QCOMPARE(KeychainTokenVault(QStringLiteral("KALVORY-test")).load(), token);

        // Nothing under HOME but the keyring's own encrypted file may hold the token in clear (on
        // Windows: under the local application data, where the settings files are).
#ifdef Q_OS_WIN
        const QString mine = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
        const QString mine = QDir::homePath();
#endif
        QDirIterator files(mine, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                QVERIFY2(!file.readAll().contains(token.toUtf8()), qPrintable(file.fileName()));
            }
        }

        QCoro::waitFor(vault.erase());
        QCOMPARE(KeychainTokenVault(QStringLiteral("KALVORY-test")).load(), QString());
    }
};

QTEST_GUILESS_MAIN(TestKeychainVault)
#include "keychain_vault_main.moc"
