#pragma once

#include "demo-erp/FaultRules.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kalvory::demoerp {

struct DemoUser {
    std::string name;
    std::string email;
    std::string password;
    std::vector<std::string> userTypes;
};

struct DemoErpConfig {
    std::uint64_t products = 1000;
    std::uint64_t pageSize = 100;
    std::uint64_t seed = 42;
    std::int64_t firstInvoiceNumber = 1001;
    std::filesystem::path stateDir = "demo-erp-state";
    std::vector<DemoUser> users;
    std::vector<FaultRule> faults;
    bool control = true;
    bool quiet = false;
};

// The demo ERP: every endpoint the counter application calls, answered in the ERP's envelope
// ({"status", "msg", "data"}) from a generated catalogue, with bearer tokens issued at login and
// accepted invoices appended to <state>/uploads.jsonl. An invoice number is accepted once: the same
// invoice sent again is answered as accepted without being recorded twice, and different contents
// under a number already recorded are refused.
class DemoErp final {
public:
    explicit DemoErp(DemoErpConfig config);
    ~DemoErp();
    DemoErp(const DemoErp&) = delete;
    DemoErp& operator=(const DemoErp&) = delete;

    // Binds to 127.0.0.1 (port 0: any free port) and returns the port, or -1.
    int bind(int port);
    // Serves until stop(); returns false when serving failed.
    bool serve();
    // Ends serve(). A stop() that comes before serve() has started is lost, so a caller that runs
    // serve() on another thread waits for waitUntilServing() first.
    void stop();
    bool waitUntilServing(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // For tests that run the server in their own process.
    int port() const { return m_port; }
    const std::filesystem::path& stateDir() const { return m_config.stateDir; }
    void addFault(FaultRule rule) { m_faults.add(std::move(rule)); }
    void clearFaults() { m_faults.clear(); }
    std::int64_t requestCount(const std::string& endpoint) const;
    // The headers of the latest request to an endpoint (the Authorization value included).
    std::map<std::string, std::string> lastHeaders(const std::string& endpoint) const;

private:
    void handleApi(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);

    std::string login(const boost::json::object& body, int& httpStatus);
    std::string productsPage(const boost::json::object& body);
    std::string placeOfflineSale(const std::string& rawBody, const boost::json::object& body);

    const DemoUser* userForRequest(const httplib::Request& req) const;
    void appendPageProducts(std::string& out, std::uint64_t page) const;
    void loadState();
    void saveSessions() const;

    DemoErpConfig m_config;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    FaultRules m_faults;

    std::string m_creditPartiesText;
    std::string m_paymentMethodsText;
    std::string m_companyText;

    mutable std::mutex m_mutex;                    // sessions, uploads, counters
    std::map<std::string, std::string> m_sessions; // SHA-256 of a token -> user e-mail
    std::int64_t m_nextInvoiceNumber = 1;
    std::int64_t m_uploads = 0;
    struct AcceptedInvoice {
        std::int64_t serial = 0;
        boost::json::value body;
    };
    std::map<std::string, AcceptedInvoice> m_accepted; // by invoice number
    std::map<std::string, std::int64_t> m_requestCounts;
    std::map<std::string, std::map<std::string, std::string>> m_lastHeaders;
    std::uint64_t m_lastPage = 1;
};

} // namespace kalvory::demoerp
