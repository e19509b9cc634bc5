// Network and device-file printers against real endpoints of the test's own: a TCP listener on
// 127.0.0.1 that reads back what a printer would get, and files in a temporary folder.

#ifndef Q_OS_WIN // printer device files are a Linux matter
#include "printing/DevicePrinterBackend.h"
#endif
#include "printing/NetworkPrinterBackend.h"
#include "printing/SendQueue.h"
#include "support/RunTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <vector>

using namespace kalvory;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

// The listener's own socket calls, on the descriptors Qt hands out.
#ifdef Q_OS_WIN
void setReceiveBuffer(qintptr fd, int size) {
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
}
void closeDescriptor(qintptr fd) { ::closesocket(static_cast<SOCKET>(fd)); }
#else
void setReceiveBuffer(qintptr fd, int size) {
    ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}
void closeDescriptor(qintptr fd) { ::close(static_cast<int>(fd)); }
#endif

// A printer's port 9100: accepts one connection and keeps everything it receives.
class Listener final : public QObject {
    Q_OBJECT
public:
    // Without a port argument the system picks a free one, so port() is valid once construction is
    // done. The connections are served from the event loop, so a test has to keep it running while
    // it prints.
    Listener() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* peer = m_server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this, peer] { received += peer->readAll(); });
            connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
                // Collects bytes still buffered at the disconnect before the socket is deleted.
                // Emitting closed() last means that received is complete when a waiting test sees
                // the signal.
                received += peer->readAll();
                peer->deleteLater();
                Q_EMIT closed();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray received;
Q_SIGNALS:
    void closed();

private:
    QTcpServer m_server;
};

// A printer that takes the connection and then stops reading (paper jam, cover open): the
// connection is accepted and never read, and its receive buffer is small, so that only a few
// kilobytes of a receipt fit before the printer's window closes.
class StalledListener final : public QTcpServer {
    Q_OBJECT
public:
    StalledListener() {
        listen(QHostAddress::LocalHost);
        setReceiveBuffer(socketDescriptor(), 4096);
    }
    ~StalledListener() override {
        for (const qintptr fd : m_accepted) {
            closeDescriptor(fd);
        }
    }

protected:
    // Kept as a bare descriptor: a QTcpSocket would read everything into its own buffer.
    void incomingConnection(qintptr fd) override { m_accepted.push_back(fd); }

private:
    std::vector<qintptr> m_accepted;
};

// Whether the system says how much of what a connection sent is not yet acknowledged.
bool systemTellsWhatIsAcknowledged() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    return socket.waitForConnected(5000) && sendqueue::unacknowledged(socket.socketDescriptor(), 0).has_value();
}

} // namespace

class TestNetworkPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address"); // "" when refused
        QTest::newRow("host alone: port 9100") << u"192.168.1.50"_s << u"tcp://192.168.1.50:9100"_s;
        QTest::newRow("host and port") << u" printer.local:9101 "_s << u"tcp://printer.local:9101"_s;
        // An address returned by addPrinter must be accepted as input again and come back
        // unchanged.
        QTest::newRow("remembered form") << u"tcp://10.0.0.7:9100"_s << u"tcp://10.0.0.7:9100"_s;
        // The brackets keep the colons of the address apart from the one before the port.
        QTest::newRow("IPv6") << u"[::1]:9100"_s << u"tcp://[::1]:9100"_s;
        // Ports end at 65535, so 70000 has to be refused rather than wrapped to another number.
        QTest::newRow("port out of range") << u"10.0.0.7:70000"_s << QString();
        QTest::newRow("port zero") << u"10.0.0.7:0"_s << QString();
        QTest::newRow("spaces inside") << u"my printer"_s << QString();
        QTest::newRow("a path") << u"http://10.0.0.7/print"_s << QString();
        QTest::newRow("empty") << u"  "_s << QString();
    }
    void addresses() {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        NetworkPrinterBackend backend;
        // Created before the call, because a signal emitted inside addPrinter would otherwise be
        // missed.
        QSignalSpy listed(&backend, &PrinterBackend::printersChanged);
        const auto printer = backend.addPrinter(typed);
        // A refused address gives an empty optional, which is compared as an empty string.
        QCOMPARE(printer ? printer->address : QString(), address);
        // A refused address must leave the list empty and emit nothing; an accepted one adds one
        // entry and emits once.
        QCOMPARE(backend.printers().size(), address.isEmpty() ? 0 : 1);
        QCOMPARE(listed.size(), address.isEmpty() ? 0 : 1);
        if (printer) {
            QCOMPARE(printer->connection, PrinterConnection::Network);
            // Adding the address again returns the printer and leaves the list at one entry.
            QVERIFY(backend.addPrinter(printer->address)); // the same printer is listed once
            QCOMPARE(backend.printers().size(), 1);
        }
    }

    // The bytes reach the printer's port unchanged, and the connection is closed after them.
    void printsOverTcp() {
        Listener printer;
        NetworkPrinterBackend backend;
        const auto added = backend.addPrinter(u"127.0.0.1:"_s + QString::number(printer.port()));
        QVERIFY(added);
        QByteArray receipt("\x1b@\x1bt\x10KALVORY\n", 12);
        receipt += QByteArray(70000, 'x'); // more than one socket write
        receipt += QByteArray("\x1dV0", 3);
        // Created before printing, since the connection may already close while print() is
        // running.
        QSignalSpy closed(&printer, &Listener::closed);
        runTask(backend.print(*added, receipt));
        // wait() notices just a new signal. If closed() came during printing it times out and
        // returns false, and the count of 1 then lets the check pass.
        QVERIFY(closed.wait(5000) || closed.size() == 1);
        // Comparing the sizes first gives a short, readable failure when bytes are missing from
        // the large receipt.
        QCOMPARE(printer.received.size(), receipt.size());
        QCOMPARE(printer.received, receipt);
    }

    // A printer that stops reading is a failed print, whether the receipt is stuck in our buffer
    // or in the system's: "Sent" is logged only once every byte was taken.
    // A receipt that fits in what the system takes for the connection (our 16 KiB send buffer and
    // the printer's window) is told from a printed one only where the system says what the printer
    // acknowledged: Linux, Windows 10 from 1703 on; not Wine, whose sockets do not answer the
    // question. Larger receipts fail everywhere: the small send buffer holds them back.
    void stalledPrinterFails_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fitsInTheSystem");
        QTest::newRow("small receipt") << 20000 << true;
        QTest::newRow("raster receipt") << 161562 << false;
        QTest::newRow("long raster receipt") << 4000000 << false;
    }
    void stalledPrinterFails() {
        QFETCH(int, size);
        QFETCH(bool, fitsInTheSystem);
        if (fitsInTheSystem && !systemTellsWhatIsAcknowledged()) {
            QSKIP("this system does not say what a peer acknowledged (Wine; Windows before 10 1703)");
        }
        StalledListener printer;
        NetworkPrinterBackend backend(nullptr, std::chrono::milliseconds(2000), std::chrono::milliseconds(700));
        const auto added = backend.addPrinter(u"127.0.0.1:"_s + QString::number(printer.serverPort()));
        QVERIFY(added);
        try {
            runTask(backend.print(*added, QByteArray(size, 'x')));
            QFAIL("a printer that read almost nothing was reported as printed");
        } catch (const PrinterError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"stopped taking the receipt"_s), e.what());
        }
    }

    // Nobody listening, or nobody answering in time: a clear error, never a hang.
    void unreachablePrinterFailsClearly() {
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            closedPort = probe.serverPort();
        }
        NetworkPrinterBackend backend(nullptr, std::chrono::milliseconds(2000), std::chrono::milliseconds(2000));
        const auto printer = backend.addPrinter(u"127.0.0.1:"_s + QString::number(closedPort));
        try {
            runTask(backend.print(*printer, QByteArray("x")));
            QFAIL("printing to a closed port succeeded");
        } catch (const PrinterError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"cannot be reached"_s), e.what());
        }
    }

#ifndef Q_OS_WIN
    // Writable lp devices are listed, others are not; printing writes the bytes to the device.
    void deviceFiles() {
        QTemporaryDir dir;
        QFile writable(dir.filePath(u"lp0"_s));
        QVERIFY(writable.open(QIODevice::WriteOnly));
        writable.close();
        QFile readOnly(dir.filePath(u"lp1"_s));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.close();
        readOnly.setPermissions(QFileDevice::ReadOwner);
        QFile other(dir.filePath(u"ttyS0"_s));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        DevicePrinterBackend backend(nullptr, dir.path());
        runTask(backend.start());
        const bool root = QFileInfo(readOnly.fileName()).isWritable(); // root may write anything
        QCOMPARE(backend.printers().size(), root ? 2 : 1);
        const Printer lp0 = backend.printers().first();
        QCOMPARE(lp0.address, writable.fileName());
        QCOMPARE(lp0.connection, PrinterConnection::Device);

        runTask(backend.print(lp0, QByteArray("\x1b@receipt", 9)));
        QVERIFY(writable.open(QIODevice::ReadOnly));
        QCOMPARE(writable.readAll(), QByteArray("\x1b@receipt", 9));

        const Printer gone{u"USB printer lp9"_s, dir.filePath(u"lp9"_s), PrinterConnection::Device};
        QVERIFY_THROWS_EXCEPTION(PrinterUnreachableError, runTask(backend.print(gone, QByteArray("x"))));
    }
#endif
};

// Sockets and signals need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestNetworkPrinter)
#include "tst_networkprinter.moc"
