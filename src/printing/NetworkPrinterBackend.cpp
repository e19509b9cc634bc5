#include "printing/NetworkPrinterBackend.h"

#include "printing/PrintingLog.h"
#include "printing/SendQueue.h"
#include "printing/Wakeup.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

namespace kalvory {

namespace {

// How often a send looks at what the system still holds for the printer.
constexpr std::chrono::milliseconds kSendPoll{50};
// The system's own send buffer for a printer: small, so that bytes the printer never took cannot
// hide in it on a system that cannot say how much of it is still unsent.
constexpr int kSendBuffer = 16 * 1024;

} // namespace

NetworkPrinterBackend::NetworkPrinterBackend(QObject* parent, std::chrono::milliseconds connectTimeout,
                                             std::chrono::milliseconds writeTimeout)
    : PrinterBackend(parent), m_connectTimeout(connectTimeout), m_writeTimeout(writeTimeout) {}

QString NetworkPrinterBackend::label() const { return QStringLiteral("network"); }

QCoro::Task<> NetworkPrinterBackend::start() {
    co_return; // added by address, never discovered
}

std::optional<std::pair<QString, quint16>> NetworkPrinterBackend::parseAddress(const QString& address) {
    QString text = address.trimmed();
    if (text.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)) {
        text = text.mid(6);
    }
    if (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    // An IPv6 host needs its brackets, since in a bare "fe80::1" the last colon could also start a
    // port; neither pattern accepts that form.
    static const QRegularExpression v6(QStringLiteral("^\\[([0-9A-Fa-f:.]+)\\](?::(\\d{1,5}))?$"));
    static const QRegularExpression named(QStringLiteral("^([A-Za-z0-9._-]+)(?::(\\d{1,5}))?$"));
    QRegularExpressionMatch m = v6.match(text);
    if (!m.hasMatch()) {
        m = named.match(text);
    }
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QString host = m.captured(1);
    if (host.isEmpty() || host.startsWith(QLatin1Char('.')) || host.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    if (text.startsWith(QLatin1Char('[')) && QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
        return std::nullopt;
    }
    int port = defaultPort;
    if (!m.captured(2).isEmpty()) {
        port = m.captured(2).toInt();
        // Five digits can reach 99999, so the range is checked before the cast to 16 bits, which
        // would turn 65537 into 1.
        if (port < 1 || port > 65535) {
            return std::nullopt;
        }
    }
    return std::pair{host, static_cast<quint16>(port)};
}

Printer NetworkPrinterBackend::printerFor(const QString& host, quint16 port) {
    // Puts back the brackets that parseAddress() took off, so that the address made here parses to
    // the same host and port again.
    const QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const QString where = hostPart + QLatin1Char(':') + QString::number(port);
    return Printer{where, QStringLiteral("tcp://") + where, PrinterConnection::Network};
}

std::optional<Printer> NetworkPrinterBackend::addPrinter(const QString& address) {
    const auto parsed = parseAddress(address);
    if (!parsed) {
        return std::nullopt;
    }
    const Printer printer = printerFor(parsed->first, parsed->second);
    const bool known = std::any_of(m_printers.cbegin(), m_printers.cend(),
                                   [&](const Printer& p) { return p.address == printer.address; });
    if (!known) {
        m_printers.append(printer);
        Q_EMIT printersChanged();
    }
    return printer;
}

QCoro::Task<> NetworkPrinterBackend::print(Printer printer, QByteArray bytes) {
    const auto parsed = parseAddress(printer.address);
    if (!parsed) {
        throw PrinterError("\"" + printer.address.toStdString() + "\" is not a network printer address");
    }
    const std::string who = "Network printer " + printer.name.value_or(printer.address).toStdString();

    auto socket = std::make_unique<QTcpSocket>();
    Wakeup wakeup(m_connectTimeout);
    QObject context; // ends the connections below with this coroutine
    connect(socket.get(), &QTcpSocket::connected, &context, [&] { wakeup.wake(); });
    connect(socket.get(), &QTcpSocket::errorOccurred, &context, [&] { wakeup.wake(); });
    connect(socket.get(), &QTcpSocket::bytesWritten, &context, [&] { wakeup.wake(); });
    connect(socket.get(), &QTcpSocket::disconnected, &context, [&] { wakeup.wake(); });

    socket->connectToHost(parsed->first, parsed->second);
    auto connected = wakeup.wait();
    if (!co_await std::move(connected)) {
        throw PrinterUnreachableError(who + " did not answer within " +
                                      std::to_string(m_connectTimeout.count() / 1000) +
                                      " s: check that it is switched on and on this network");
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        throw PrinterUnreachableError(who + " cannot be reached: " + socket->errorString().toStdString());
    }

    // Qt's buffer empties as soon as the system has taken the bytes, which is not the printer
    // having them: a printer that stopped reading would look printed. Only bytes the printer
    // acknowledged count, and a printer that takes nothing more for the write limit has failed.
    sendqueue::limit(socket->socketDescriptor(), kSendBuffer);
    const auto left = [&] {
        const qint64 queued = socket->bytesToWrite(); // still in Qt's buffer
        const auto taken = sendqueue::unacknowledged(socket->socketDescriptor(), bytes.size() - queued);
        return queued + taken.value_or(0); // where the system cannot tell, the small buffer bounds it
    };
    wakeup.setLimit(kSendPoll);
    socket->write(bytes);
    qint64 pending = left();
    auto progressAt = std::chrono::steady_clock::now();
    while (pending > 0) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            throw PrinterStalledError(who + " closed the connection with " + std::to_string(pending) + " of " +
                                      std::to_string(bytes.size()) +
                                      " bytes of the receipt not taken: " + socket->errorString().toStdString());
        }
        if (std::chrono::steady_clock::now() - progressAt >= m_writeTimeout) {
            throw PrinterStalledError(who + " stopped taking the receipt: " + std::to_string(pending) + " of " +
                                      std::to_string(bytes.size()) + " bytes not taken within " +
                                      std::to_string(m_writeTimeout.count()) + " ms");
        }
        auto woken = wakeup.wait(); // a write, a state change, or the next look
        co_await std::move(woken);
        const qint64 now = left();
        if (now < pending) {
            progressAt = std::chrono::steady_clock::now();
        }
        pending = now;
    }
    wakeup.setLimit(m_writeTimeout);
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        auto closed = wakeup.wait();
        co_await std::move(closed); // the closing handshake; the bytes are already out
    }
    qCDebug(lcPrinting) << "Sent" << bytes.size() << "bytes to" << printer.address;
}

} // namespace kalvory
