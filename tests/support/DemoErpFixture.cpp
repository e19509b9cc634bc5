#include "support/DemoErpFixture.h"

#include "demo-erp/DemoErp.h"

#include <boost/json/parse.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    if (m_server->bind(0) <= 0) {
        throw std::runtime_error("the demo ERP could not listen on 127.0.0.1");
    }
    m_thread = std::thread([this] { m_server->serve(); });
    if (!m_server->waitUntilServing()) {
        // Leave the server to its thread rather than destroy it under the thread's feet.
        m_server.release()->stop();
        m_thread.detach();
        throw std::runtime_error("the demo ERP did not start serving");
    }
}

DemoErpFixture::~DemoErpFixture() {
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

int DemoErpFixture::port() const { return m_server->port(); }

QString DemoErpFixture::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(port()); }

QString DemoErpFixture::closedPortUrl() {
    // A port the system just handed out and took back: nothing else asked for it since.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(ntohs(address.sin_port));
}

void DemoErpFixture::addFault(std::string_view jsonRule) {
    m_server->addFault(demoerp::parseFaultRule(boost::json::parse(jsonRule)));
}

void DemoErpFixture::revokeSignIns() { m_server->revokeSignIns(); }

std::vector<std::string> DemoErpFixture::uploadedBodies() const {
    std::vector<std::string> lines;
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
        return std::nullopt;
    }
    return it->second;
}

} // namespace kalvory::test
