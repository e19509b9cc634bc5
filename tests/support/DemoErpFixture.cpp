/*
 * Runs a demo ERP server on a background thread inside the test process, so tests can talk to it
 * over real HTTP. Construction checks the temporary folder, configures the server, binds it,
 * starts the thread and waits for serving, throwing std::runtime_error if a step fails. The
 * remaining methods call the running server directly or read its state folder.
 */
#include "support/DemoErpFixture.h"

#include "demo-erp/DemoErp.h"

#include <boost/json/parse.hpp>

#include <QHostAddress>
#include <QTcpServer>

#include <fstream>
#include <stdexcept>

namespace kalvory::test {

DemoErpFixture::DemoErpFixture() : DemoErpFixture(Options{}) {}

DemoErpFixture::DemoErpFixture(Options options) {
    if (!m_state.isValid()) {
        throw std::runtime_error("no temporary folder for the demo ERP");
    }
    demoerp::DemoErpConfig config;
    config.products = options.products;
    config.pageSize = options.pageSize;
    config.seed = options.seed;
    config.stateDir = m_state.path().toStdString();
    config.quiet = true;
    config.control = false;
    config.users = {
        {"Anita Sharma", "cashier@kalvory.demo", "cashier123", {"Batch", "Use New Batch", "Use Margin From MRP"}},
        {"Ravi Kumar", "orders@kalvory.demo", "orders123", {"Offline Order"}},
    };
    m_server = std::make_unique<demoerp::DemoErp>(std::move(config));
    // Binding happens on the constructing thread, so a failure throws here before a thread exists.
    if (m_server->bind(0) <= 0) {
        throw std::runtime_error("the demo ERP could not listen on 127.0.0.1");
    }
    m_thread = std::thread([this] { m_server->serve(); });
    if (!m_server->waitUntilServing()) {
        // Leave the server to its thread rather than destroy it under the thread's feet.
        m_server.release()->stop();
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread would terminate the test process.
        m_thread.detach();
        throw std::runtime_error("the demo ERP did not start serving");
    }
}

DemoErpFixture::~DemoErpFixture() {
    m_server->stop();
    if (m_thread.joinable()) {
        // Joining first keeps the server alive until serve() has returned; the members then go in
        // reverse order, the server before its state folder.
        m_thread.join();
    }
}

int DemoErpFixture::port() const { return m_server->port(); }

QString DemoErpFixture::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(port()); }

QString DemoErpFixture::closedPortUrl() {
    // A port the system just handed out and took back: nothing else asked for it since.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
}

void DemoErpFixture::addFault(std::string_view jsonRule) {
    m_server->addFault(demoerp::parseFaultRule(boost::json::parse(jsonRule)));
}

void DemoErpFixture::revokeSignIns() { m_server->revokeSignIns(); }

std::vector<std::string> DemoErpFixture::uploadedBodies() const {
    std::vector<std::string> lines;
    // Read afresh on each call, one body per line; if the file cannot be opened, the result is an
    // empty list.
    std::ifstream in(m_server->stateDir() / "uploads.jsonl");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string> DemoErpFixture::lastHeader(const std::string& endpoint, const std::string& name) const {
    const auto headers = m_server->lastHeaders(endpoint);
    const auto it = headers.find(name);
    if (it == headers.end()) {
        // None means the header was absent; one sent with an empty value gives an empty string.
        return std::nullopt;
    }
    return it->second;
}

} // namespace kalvory::test
