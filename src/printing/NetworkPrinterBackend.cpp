#include "printing/NetworkPrinterBackend.h"

#include "printing/PrintingLog.h"
#include "printing/Wakeup.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

namespace kalvory {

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
        if (port < 1 || port > 65535) {
            return std::nullopt;
        }
    }
    return std::pair{host, static_cast<quint16>(port)};
}

Printer NetworkPrinterBackend::printerFor(const QString& host, quint16 port) {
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
        throw PrinterError(who + " did not answer within " + std::to_string(m_connectTimeout.count() / 1000) +
                           " s: check that it is switched on and on this network");
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        throw PrinterError(who + " cannot be reached: " + socket->errorString().toStdString());
    }

    wakeup.setLimit(m_writeTimeout);
    socket->write(bytes);
    while (socket->bytesToWrite() > 0) {
        auto written = wakeup.wait();
        if (!co_await std::move(written)) {
            throw PrinterError(who + " stopped taking the receipt (time limit reached)");
        }
        if (socket->state() != QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) {
            throw PrinterError(who + " closed the connection: " + socket->errorString().toStdString());
        }
    }
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        auto closed = wakeup.wait();
        co_await std::move(closed); // the closing handshake; the bytes are already out
    }
    qCDebug(lcPrinting) << "Sent" << bytes.size() << "bytes to" << printer.address;
}

} // namespace kalvory
