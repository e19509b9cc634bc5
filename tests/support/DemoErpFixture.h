#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kalvory::demoerp {
class DemoErp;
}

namespace kalvory::test {

// The demo ERP server running inside the test process on a free 127.0.0.1 port, with its own
// temporary state folder. Users: "cashier@kalvory.demo" / "cashier123" (Batch, Use New Batch,
// Use Margin From MRP) and "orders@kalvory.demo" / "orders123" (Offline Order).
class DemoErpFixture final {
public:
    struct Options {
        std::uint64_t products = 25;
        std::uint64_t pageSize = 10;
        std::uint64_t seed = 42;
    };

    DemoErpFixture();
    explicit DemoErpFixture(Options options);
    ~DemoErpFixture();
    DemoErpFixture(const DemoErpFixture&) = delete;
    DemoErpFixture& operator=(const DemoErpFixture&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT/api/"
    QString baseUrl() const;
    // A base URL of the same form on a 127.0.0.1 port where nothing listens: a server that is down.
    static QString closedPortUrl();
    demoerp::DemoErp& server() { return *m_server; }

    // A scripted failure in the server's JSON rule form, e.g.
    // R"({"endpoint":"place-offline-kalvory","mode":"status-false","after":1})". Throws on a bad rule.
    void addFault(std::string_view jsonRule);
    // Every sign-in issued so far is refused from now on (HTTP 401 "Unauthenticated.").
    void revokeSignIns();
    // The accepted upload bodies, as the server received them, in order.
    std::vector<std::string> uploadedBodies() const;
    // The value of a header in the latest request to the endpoint, or none.
    std::optional<std::string> lastHeader(const std::string& endpoint, const std::string& name) const;

private:
    QTemporaryDir m_state;
    std::unique_ptr<demoerp::DemoErp> m_server;
    std::thread m_thread;
};

} // namespace kalvory::test
