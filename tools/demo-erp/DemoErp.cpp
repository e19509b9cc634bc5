/*
 * An in-process HTTP server that imitates an ERP's JSON API on the loopback address, with state
 * that survives a restart. The constructor renders the fixed answers, reloads sessions and
 * accepted invoices from the state directory and registers the routes; a caller then binds a port,
 * runs the blocking serve on one thread and ends it with stop from another. An API request is
 * counted, offered to the fault rules, checked for its endpoint and body, matched to a signed-in
 * user (except at login) and only then answered. Handlers share sessions, counters and the invoice
 * record, which m_mutex guards. An optional control route changes the fault rules and reports the
 * counters while the server runs.
 */
#include "demo-erp/DemoErp.h"

#include "catalogue/Catalogue.h"
#include "domain/json/JsonText.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace json = boost::json;
namespace fs = std::filesystem;

namespace kalvory::demoerp {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// The names handleApi accepts; others get a 404. A name added here also needs a branch in
// handleApi, or its answer goes out as an empty body with a success status.
const char* const kEndpoints[] = {
    "login",
    "get-user-types",
    "get-shops",
    "get-offline-products",
    "get-payment-methods",
    "get-company-details",
    "get-invoice-number",
    "place-offline-kalvory",
};

// The serializer adds the surrounding quotes and the escapes, so the result can be pasted into
// JSON text as it stands.
std::string jsonQuoted(std::string_view text) { return json::serialize(json::string_view(text.data(), text.size())); }

// dataText must already be valid JSON, since it is pasted in unchecked. That lets large prepared
// texts go out without being parsed and serialized again.
std::string envelope(bool status, std::string_view msg, const std::string& dataText) {
    std::string out;
    // The fixed parts and the quotes around msg take at most 33 characters, so 48 leaves some room
    // for escapes; more escapes merely cause a reallocation.
    out.reserve(dataText.size() + msg.size() + 48);
    out += status ? R"({"status":true,"msg":)" : R"({"status":false,"msg":)";
    out += jsonQuoted(msg);
    out += R"(,"data":)";
    out += dataText;
    out += '}';
    return out;
}

// A refusal at application level: handleApi sends it with a normal HTTP status, so a client has to
// look at "status" in the body. Errors that carry an HTTP error status use messageBody instead.
std::string refusal(std::string_view msg) { return envelope(false, msg, "null"); }

std::string messageBody(std::string_view msg) { return R"({"message":)" + jsonQuoted(msg) + "}"; }

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can have.
std::string toLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Two lowercase digits per byte, high half first: the byte 0xAF becomes "af".
std::string hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

// Gives 64 hex digits. Session keys are made with this, so a change of form here would orphan the
// entries already stored in sessions.json.
std::string sha256Hex(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return hex(md, len);
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Compare digests so that neither the length nor the first differing byte shows in the time.
    const std::string ha = sha256Hex(a), hb = sha256Hex(b);
    // Both strings are 64 characters long whatever the inputs were, so reading ha.size() bytes
    // from hb stays in bounds.
    return CRYPTO_memcmp(ha.data(), hb.data(), ha.size()) == 0;
}

// The form is the serial, a bar and 48 hex digits from 24 random bytes. The serial only makes
// tokens easy to tell apart; the random part is what makes them unguessable.
std::string newToken(std::int64_t serial) {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes for a token");
    }
    return std::to_string(serial) + '|' + hex(bytes, sizeof bytes);
}

// Tests how the number was parsed, not its value: 1 passes, while 1.0 is parsed as a double and
// does not.
bool isWholeNumber(const json::value& v) { return v.is_int64() || v.is_uint64(); }
bool isNumber(const json::value& v) { return v.is_number(); }

// Accepts nothing but ASCII digits: no sign, no blanks, no empty text. The limit of 18 digits
// keeps the sum below 10^18, so it cannot overflow 64 bits; leading zeros are allowed, so "007"
// gives 7.
std::optional<std::int64_t> digitsValue(std::string_view s) {
    if (s.empty() || s.size() > 18) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// Checks the invoice upload the way the ERP's validator does; returns the first problem, or "".
std::string validateSale(const json::object& o) {
    // One required field and the kind of value it must hold. The list kinds test each element but
    // accept an empty list.
    struct Key {
        const char* name;
        enum Kind {
            Int01,
            Number,
            Text,
            TextOrNull,
            IntOrNull,
            NumberOrNull,
            IntList,
            NumberList,
            IntOrNullList,
            Date,
            NonBlankText
        } kind;
    };
    // Fields are checked in this order, so it decides which problem is reported when several
    // exist. Keys in the upload that are not listed here are ignored.
    static constexpr Key keys[] = {
        {"is_cancelled", Key::Int01},
        {"discount", Key::Number},
        {"round_off", Key::Number},
        {"grand_total", Key::Number},
        {"invoice_number", Key::NonBlankText},
        {"item_id", Key::IntOrNullList},
        {"qty", Key::NumberList},
        {"rate", Key::NumberList},
        {"unit_sales_rate", Key::NumberList},
        {"unit_qty", Key::NumberList},
        {"unit_id", Key::IntOrNullList},
        {"batch_id", Key::IntOrNullList},
        {"remarks", Key::Text},
        {"discount_item", Key::NumberList},
        {"customer_name", Key::TextOrNull},
        {"customer_phone", Key::TextOrNull},
        {"credit_party", Key::IntOrNull},
        {"payment_mode_id", Key::IntList},
        {"payment_amount", Key::NumberList},
        {"pdc_date", Key::TextOrNull},
        {"pdc_amount", Key::NumberOrNull},
        {"pdc_bank_name", Key::TextOrNull},
        {"pdc_cheque_no", Key::TextOrNull},
        {"invoice_date", Key::Date},
    };
    for (const auto& key : keys) {
        const auto* v = o.if_contains(key.name);
        const std::string name = std::string("\"") + key.name + '"';
        if (!v) {
            return "The " + name + " field is required.";
        }
        // Applies accept to each element and fails for a value that is not an array. It reads v
        // through a reference, so it is only usable after the missing-field check above.
        auto listOf = [&](auto accept) {
            if (!v->is_array()) {
                return false;
            }
            for (const auto& e : v->get_array()) {
                if (!accept(e)) {
                    return false;
                }
            }
            return true;
        };
        bool ok = true;
        switch (key.kind) {
        case Key::Int01:
            // The type test has to come first, because to_number throws on a value that is not a
            // number. A JSON true or false is refused.
            ok = isWholeNumber(*v) && (v->to_number<std::int64_t>() == 0 || v->to_number<std::int64_t>() == 1);
            break;
        case Key::Number:
            ok = isNumber(*v);
            break;
        case Key::Text:
            ok = v->is_string();
            break;
        case Key::NonBlankText:
            // Text made up only of spaces and tabs counts as blank, as does the empty string.
            ok = v->is_string() && v->get_string().find_first_not_of(" \t") != json::string::npos;
            break;
        case Key::TextOrNull:
            ok = v->is_null() || v->is_string();
            break;
        case Key::IntOrNull:
            ok = v->is_null() || isWholeNumber(*v);
            break;
        case Key::NumberOrNull:
            ok = v->is_null() || isNumber(*v);
            break;
        case Key::IntList:
            ok = listOf([](const json::value& e) { return isWholeNumber(e); });
            break;
        case Key::NumberList:
            ok = listOf([](const json::value& e) { return isNumber(e); });
            break;
        case Key::IntOrNullList:
            ok = listOf([](const json::value& e) { return e.is_null() || isWholeNumber(e); });
            break;
        case Key::Date: {
            ok = v->is_string();
            if (ok) {
                const std::string_view d = v->get_string();
                // A test of shape only: ten characters, dashes at positions 4 and 7, digits
                // elsewhere, as in 2024-03-09. The length is tested first so that the indexing and
                // substr calls stay in range.
                ok = d.size() == 10 && d[4] == '-' && d[7] == '-' && digitsValue(d.substr(0, 4)) &&
                     digitsValue(d.substr(5, 2)) && digitsValue(d.substr(8, 2));
            }
            break;
        }
        }
        if (!ok) {
            return "The " + name + " field has the wrong type.";
        }
    }
    // The loop above has proved that these fields exist and are arrays, so at and get_array cannot
    // fail here. Moving these checks before the loop would lose that guarantee.
    const std::size_t items = o.at("item_id").get_array().size();
    for (const char* k : {"qty", "rate", "unit_sales_rate", "unit_qty", "unit_id", "batch_id", "discount_item"}) {
        if (o.at(k).get_array().size() != items) {
            return std::string("The \"") + k + "\" list must have one entry per item.";
        }
    }
    // Payments are paired by position like the items, but their number is independent of the
    // number of items.
    if (o.at("payment_mode_id").get_array().size() != o.at("payment_amount").get_array().size()) {
        return "The \"payment_amount\" list must have one entry per payment mode.";
    }
    return {};
}

} // namespace

DemoErp::DemoErp(DemoErpConfig config) : m_config(std::move(config)), m_server(std::make_unique<httplib::Server>()) {
    // Has to be set before loadState, which only ever raises it: with a first number of 100 and a
    // recorded invoice 250, the next number is 251.
    m_nextInvoiceNumber = m_config.firstInvoiceNumber;
    for (auto& rule : m_config.faults) {
        m_faults.add(rule);
    }
    // These three answers do not change while the server runs, so they are rendered once and can
    // be read by handlers without a lock.
    m_creditPartiesText = kalvory::writeJson(catalogue::generateCreditParties(m_config.seed));
    m_paymentMethodsText = kalvory::writeJson(catalogue::generatePaymentMethods());
    m_companyText = kalvory::writeJson(catalogue::generateCompany());
    // Must precede the page count below, which divides by the page size.
    if (m_config.pageSize == 0) {
        m_config.pageSize = 1;
    }
    // Rounds up: 101 products at 50 a page give (101 + 49) / 50 = 3 pages. An empty catalogue
    // still has one page, which is empty.
    const std::uint64_t lastPage =
        std::max<std::uint64_t>(1, (m_config.products + m_config.pageSize - 1) / m_config.pageSize);
    m_lastPage = lastPage;
    // Runs before the routes exist, so it can fill the shared maps without taking m_mutex.
    loadState();

    m_server->set_payload_max_length(32 * 1024 * 1024);
    // Small answers (an upload's acceptance, a sign-in) would otherwise wait for the client's
    // delayed acknowledgement before going out: tens of milliseconds each, which would pass for
    // the client's own cost in every measurement against this server.
    m_server->set_tcp_nodelay(true);
    // The name is a single path segment and becomes matches[1] in handleApi. The pattern takes
    // names that are not endpoints too, so those requests are counted and can meet a fault rule
    // before their 404.
    m_server->Post(R"(/api/([A-Za-z0-9_\-]+))",
                   [this](const httplib::Request& req, httplib::Response& res) { handleApi(req, res); });
    if (m_config.control) {
        auto control = [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); };
        m_server->Post("/__control", control);
        m_server->Post("/__control/reset", control);
        m_server->Get("/__control/state", control);
    }
    // Catches what the handlers throw, such as a failed write of the state files. The detail goes
    // to stderr and the client sees only a general 500.
    m_server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "demo-erp: request failed: %s\n", what.c_str());
        res.status = 500;
        res.set_content(messageBody("Server Error"), kJsonType);
    });
    if (!m_config.quiet) {
        m_server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "demo-erp: %s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
}

// Defaulted here, where httplib::Server is a complete type, as the unique_ptr that owns it needs
// for deletion.
DemoErp::~DemoErp() = default;

// Port 0 lets the system choose a free port. Returns the port in use, or -1 on failure, and keeps
// it in m_port, from which productsPage builds its links; so call this before serve.
int DemoErp::bind(int port) {
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    return m_port;
}

// Blocks the calling thread until stop is called, and needs a successful bind first.
bool DemoErp::serve() { return m_server->listen_after_bind(); }

void DemoErp::stop() { m_server->stop(); }

// For a thread other than the one in serve: polls about once a millisecond and gives up with false
// once the limit has passed. The steady clock keeps the limit right when the system time is
// changed.
bool DemoErp::waitUntilServing(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Rebuilds the memory state from the two files that saveSessions and placeOfflineSale write.
// Missing files mean a fresh start, and an unreadable sessions file costs only the sign-ins.
void DemoErp::loadState() {
    fs::create_directories(m_config.stateDir);

    const fs::path sessions = m_config.stateDir / "sessions.json";
    if (std::ifstream in(sessions); in) {
        std::stringstream ss;
        ss << in.rdbuf();
        boost::system::error_code ec;
        const json::value v = json::parse(ss.str(), ec);
        if (!ec && v.is_object()) {
            for (const auto& entry : v.get_object()) {
                if (entry.value().is_string()) {
                    m_sessions[std::string(entry.key())] = std::string(entry.value().get_string());
                }
            }
        } else {
            std::fprintf(stderr, "demo-erp: ignoring unreadable %s\n", sessions.string().c_str());
        }
    }

    // The invoices accepted so far; the next invoice number follows the highest of them.
    if (std::ifstream in(m_config.stateDir / "uploads.jsonl"); in) {
        std::string line;
        while (std::getline(in, line)) {
            boost::system::error_code ec;
            const json::value v = json::parse(line, ec);
            // A line that is not a JSON object is skipped without being counted, so one damaged
            // line does not keep the server from starting.
            if (ec || !v.is_object()) {
                continue;
            }
            ++m_uploads;
            if (const auto* no = v.get_object().if_contains("invoice_number"); no && no->is_string()) {
                // The serial is the count of readable lines so far, the same number
                // placeOfflineSale gave out. try_emplace keeps the first entry if a number occurs
                // twice.
                m_accepted.try_emplace(std::string(no->get_string()), AcceptedInvoice{m_uploads, v});
                // Invoice numbers that are not purely digits, such as "A-17", are remembered but
                // do not move the next number.
                if (const auto n = digitsValue(no->get_string())) {
                    m_nextInvoiceNumber = std::max(m_nextInvoiceNumber, *n + 1);
                }
            }
        }
    }
}

// The caller must hold m_mutex, as login does, since this walks m_sessions. The text goes to a
// temporary file that then replaces the old one, so a failed write leaves the previous
// sessions.json in place.
void DemoErp::saveSessions() const {
    // Only digests of the tokens are kept, so the file does not hand out sign-ins.
    json::object o;
    for (const auto& [digest, email] : m_sessions) {
        o[digest] = email;
    }
    const fs::path target = m_config.stateDir / "sessions.json";
    const fs::path temp = m_config.stateDir / "sessions.json.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << json::serialize(o) << '\n';
        // Flushing here brings a write error to light before the rename; the end of the block then
        // closes the file.
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    fs::rename(temp, target);
}

// Returns null when the header is missing or not of the Bearer form, the token is unknown, or its
// user is no longer configured. The pointer leads into m_config.users, so that list must not
// change while requests are served.
const DemoUser* DemoErp::userForRequest(const httplib::Request& req) const {
    const std::string header = req.get_header_value("Authorization");
    static constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
        return nullptr;
    }
    const std::string digest = sha256Hex(std::string_view(header).substr(prefix.size()));
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(digest);
    if (it == m_sessions.end()) {
        return nullptr;
    }
    for (const auto& user : m_config.users) {
        // Sessions hold the address in lower case, as login stored it, so only the configured side
        // needs converting.
        if (toLower(user.email) == it->second) {
            return &user;
        }
    }
    return nullptr;
}

void DemoErp::handleApi(const httplib::Request& req, httplib::Response& res) {
    const std::string endpoint = req.matches[1];
    {
        // The lock covers only this bookkeeping. userForRequest and the answering code below take
        // m_mutex themselves, so holding it longer would deadlock, and a fault's delay would stall
        // other requests.
        std::lock_guard lock(m_mutex);
        ++m_requestCounts[endpoint];
        auto& headers = m_lastHeaders[endpoint];
        // Only the latest request's headers are kept for each endpoint. If a header name is
        // repeated, the last value read wins.
        headers.clear();
        for (const auto& [name, value] : req.headers) {
            headers[name] = value;
        }
    }
    boost::system::error_code ec;
    const json::value parsed = json::parse(req.body, ec);
    // Stands in for a body that does not parse, so the fault rules can be consulted before the
    // body is judged. It is static because body only refers to it.
    static const json::object empty;
    const json::object& body = (!ec && parsed.is_object()) ? parsed.get_object() : empty;

    // Faults come before the endpoint, body and sign-in checks, so a rule can also hit a request
    // that would have been rejected.
    if (const auto fault = m_faults.take(endpoint, body)) {
        // A delay can accompany each mode: a Refuse rule with delayMs 200 waits 200 ms and then
        // refuses. Delay mode alone goes on to the normal answer.
        if (fault->delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        }
        switch (fault->mode) {
        case FaultMode::Delay:
            break;
        case FaultMode::StatusFalse:
            res.set_content(refusal(fault->msg.empty() ? "Request refused by the server" : fault->msg), kJsonType);
            return;
        case FaultMode::Refuse:
            res.status = fault->httpStatus ? fault->httpStatus : 503;
            res.set_content(messageBody(fault->msg.empty() ? "Service Unavailable" : fault->msg), kJsonType);
            return;
        case FaultMode::Html:
            res.status = fault->httpStatus ? fault->httpStatus : 500;
            res.set_content("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                            "<title>Server Error</title></head>\n<body><h1>500 | Server Error</h1>"
                            "<p>Something went wrong on our side.</p></body></html>\n",
                            "text/html; charset=UTF-8");
            return;
        case FaultMode::Malformed:
            // Cut off inside a string, under a JSON content type: the HTTP exchange itself is
            // complete, and only the client's JSON parser can notice the damage.
            res.set_content(R"({"status":true,"msg":"OK","data":[{"id":1,"name":"Parle-G Gl)", kJsonType);
            return;
        case FaultMode::Drop:
            // Announce a body and close the connection without sending it.
            res.set_content_provider(4096, kJsonType,
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        case FaultMode::Raw:
            res.status = fault->httpStatus ? fault->httpStatus : 200;
            res.set_content(fault->body, fault->contentType.empty() ? kJsonType : fault->contentType.c_str());
            return;
        }
    }

    // The name is tested before the body, so an unknown endpoint gives 404 even when the body is
    // not JSON.
    if (std::find_if(std::begin(kEndpoints), std::end(kEndpoints), [&](const char* e) { return endpoint == e; }) ==
        std::end(kEndpoints)) {
        res.status = 404;
        res.set_content(messageBody("The route api/" + endpoint + " could not be found."), kJsonType);
        return;
    }
    if (ec || !parsed.is_object()) {
        res.status = 400;
        res.set_content(messageBody("The request body must be a JSON object."), kJsonType);
        return;
    }

    // Handled before the token check, since a client has no token until this has answered.
    if (endpoint == "login") {
        int status = 200;
        const std::string answer = login(body, status);
        res.status = status;
        res.set_content(answer, kJsonType);
        return;
    }

    const DemoUser* user = userForRequest(req);
    if (!user) {
        res.status = 401;
        res.set_content(messageBody("Unauthenticated."), kJsonType);
        return;
    }

    std::string answer;
    if (endpoint == "get-user-types") {
        json::array types;
        for (const auto& t : user->userTypes) {
            types.emplace_back(t);
        }
        answer = envelope(true, "User types", json::serialize(types));
    } else if (endpoint == "get-shops") {
        answer = envelope(true, "Shops", m_creditPartiesText);
    } else if (endpoint == "get-offline-products") {
        answer = productsPage(body);
    } else if (endpoint == "get-payment-methods") {
        answer = envelope(true, "Payment methods", m_paymentMethodsText);
    } else if (endpoint == "get-company-details") {
        answer = envelope(true, "Company details", m_companyText);
    } else if (endpoint == "get-invoice-number") {
        // Reading the number does not reserve it: it moves on only when placeOfflineSale records
        // an invoice, so two requests in between get the same answer.
        std::lock_guard lock(m_mutex);
        answer = envelope(true, "Next invoice number", std::to_string(m_nextInvoiceNumber));
    } else if (endpoint == "place-offline-kalvory") {
        answer = placeOfflineSale(req.body, body);
    }
    res.set_content(answer, kJsonType);
}

// Wrong credentials and missing fields are refusals with HTTP status 200. On success the token
// appears in this answer only; the server keeps its digest.
std::string DemoErp::login(const json::object& body, int& httpStatus) {
    httpStatus = 200;
    const auto* email = body.if_contains("email");
    const auto* password = body.if_contains("password");
    if (!email || !password || !email->is_string() || !password->is_string() || email->get_string().empty() ||
        password->get_string().empty()) {
        return refusal("The email and password fields are required.");
    }

    const std::string wanted = toLower(std::string(email->get_string()));
    const DemoUser* found = nullptr;
    std::size_t index = 0;
    for (std::size_t i = 0; i < m_config.users.size(); ++i) {
        const auto& user = m_config.users[i];
        // Check every password so that the time does not tell which e-mail exists.
        const bool passwordOk = sameSecret(user.password, password->get_string());
        if (toLower(user.email) == wanted && passwordOk && !found) {
            found = &user;
            index = i;
        }
    }
    if (!found) {
        return refusal("Invalid email or password");
    }

    std::string token;
    {
        // Taken only after the password checks, which read nothing but the configuration. The
        // serial, the new entry and the saved file must agree, so all three happen under one lock.
        std::lock_guard lock(m_mutex);
        token = newToken(static_cast<std::int64_t>(m_sessions.size()) + 1);
        m_sessions[sha256Hex(token)] = wanted;
        saveSessions();
    }
    json::array types;
    for (const auto& t : found->userTypes) {
        types.emplace_back(t);
    }
    json::object user;
    // The id is the user's position in the configuration, counted from 1, so reordering the users
    // changes their ids.
    user["id"] = static_cast<std::int64_t>(index) + 1;
    user["name"] = found->name;
    user["email"] = found->email;
    user["token"] = token;
    user["user_types"] = std::move(types);
    return envelope(true, "Login successful", json::serialize(user));
}

// Needs a page from 1 to the last page; page 0 would wrap around in the unsigned subtraction. With
// 120 products at 50 a page, page 3 covers the indexes 100 to 119.
void DemoErp::appendPageProducts(std::string& out, std::uint64_t page) const {
    const std::uint64_t first = (page - 1) * m_config.pageSize;
    const std::uint64_t last = std::min(m_config.products, first + m_config.pageSize);
    // Reserves an estimated 5400 bytes per product plus the brackets, so a large page rarely has
    // to be moved as it grows. A low estimate costs time, not correctness.
    out.reserve(out.size() + (last - first) * 5400 + 2);
    out += '[';
    for (std::uint64_t i = first; i < last; ++i) {
        if (i != first) {
            out += ',';
        }
        kalvory::appendJson(out, catalogue::generateProduct(i, m_config.seed));
    }
    out += ']';
}

// Builds the answer by hand instead of through envelope, so the status and msg parts here must be
// kept in step with that function.
std::string DemoErp::productsPage(const json::object& body) {
    std::uint64_t page = 1;
    // A missing or null page means page 1. The number may also come as a string of digits, so 3
    // and "3" are the same, while 0, -1, 2.5 and "x" are refused.
    if (const auto* p = body.if_contains("page"); p && !p->is_null()) {
        if (p->is_int64() && p->get_int64() >= 1) {
            page = static_cast<std::uint64_t>(p->get_int64());
        } else if (p->is_uint64() && p->get_uint64() >= 1) {
            page = p->get_uint64();
        } else if (const auto n = p->is_string() ? digitsValue(p->get_string()) : std::nullopt; n && *n >= 1) {
            page = static_cast<std::uint64_t>(*n);
        } else {
            return refusal("The page must be a whole number of at least 1.");
        }
    }
    const std::uint64_t lastPage = m_lastPage;
    const std::string path = "http://127.0.0.1:" + std::to_string(m_port) + "/api/get-offline-products";
    auto pageUrl = [&](std::uint64_t p) { return jsonQuoted(path + "?page=" + std::to_string(p)); };

    // These count from 1 and include both ends: page 2 of 120 products at 50 a page gives from 51
    // and to 100. They stay null for an empty catalogue or a page past the end.
    std::string from = "null", to = "null";
    if (page <= lastPage) {
        const std::uint64_t first = (page - 1) * m_config.pageSize;
        const std::uint64_t last = std::min(m_config.products, first + m_config.pageSize);
        if (last > first) {
            from = std::to_string(first + 1);
            to = std::to_string(last);
        }
    }
    // Laravel's paginator form: the client reads "data" and "next_page_url". The products are
    // generated straight into the answer, each time a page is asked for: kept, a large catalogue's
    // pages would hold gigabytes, and copied from a page text into the envelope they would cost
    // the server more than the client's reading of them.
    std::string out = R"({"status":true,"msg":"Products","data":{"current_page":)" + std::to_string(page);
    out += R"(,"data":)";
    if (page <= lastPage) {
        appendPageProducts(out, page);
    } else {
        out += "[]";
    }
    out += R"(,"first_page_url":)" + pageUrl(1);
    out += R"(,"from":)" + from;
    out += R"(,"last_page":)" + std::to_string(lastPage);
    out += R"(,"last_page_url":)" + pageUrl(lastPage);
    // Null on the last page and beyond it, which is how a client following these links knows to
    // stop.
    out += R"(,"next_page_url":)" + (page < lastPage ? pageUrl(page + 1) : std::string("null"));
    out += R"(,"path":)" + jsonQuoted(path);
    out += R"(,"per_page":)" + std::to_string(m_config.pageSize);
    // Capped at the last page, so a request for page 10 of 3 points back to page 3 and not to an
    // empty page 9.
    out += R"(,"prev_page_url":)" + (page > 1 ? pageUrl(std::min(page - 1, lastPage)) : std::string("null"));
    out += R"(,"to":)" + to;
    out += R"(,"total":)" + std::to_string(m_config.products) + "}}";
    return out;
}

// Validates, then either repeats an earlier answer or appends to uploads.jsonl and updates memory.
// One lock spans the lookup and the recording, so two simultaneous uploads of one number cannot
// both be recorded.
std::string DemoErp::placeOfflineSale(const std::string& rawBody, const json::object& body) {
    const std::string problem = validateSale(body);
    if (!problem.empty()) {
        return refusal(problem);
    }

    // The body as it arrived, on one line (a raw line break can only be white space in JSON).
    std::string line = rawBody;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');

    const std::string invoiceNumber(body.at("invoice_number").get_string());
    std::int64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        // An invoice number is recorded once. The same invoice sent again (its sender never heard
        // the first answer) gets the first answer again; different contents under a number already
        // recorded are refused.
        if (const auto held = m_accepted.find(invoiceNumber); held != m_accepted.end()) {
            // Compares parsed values, not text, so other spacing or key order still counts as the
            // same invoice.
            if (held->second.body != json::value(body)) {
                return refusal("Invoice " + invoiceNumber + " is already recorded with different contents");
            }
            json::object data;
            data["id"] = held->second.serial;
            data["invoice_number"] = invoiceNumber;
            return envelope(true, "Invoice " + invoiceNumber + " synced successfully", json::serialize(data));
        }
        // The file is written before memory is changed: if the append fails, the exception leaves
        // the counter and the map as they were, and the number is not treated as recorded.
        std::ofstream out(m_config.stateDir / "uploads.jsonl", std::ios::app);
        out << line << '\n';
        if (!out.flush()) {
            throw std::runtime_error("cannot append to uploads.jsonl");
        }
        serial = ++m_uploads;
        m_accepted[invoiceNumber] = {serial, json::value(body)};
        // Only moves forward: after invoice 40 a late upload of 12 leaves the next number at 41.
        if (const auto n = digitsValue(invoiceNumber)) {
            m_nextInvoiceNumber = std::max(m_nextInvoiceNumber, *n + 1);
        }
    }
    json::object data;
    data["id"] = serial;
    data["invoice_number"] = invoiceNumber;
    return envelope(true, "Invoice " + invoiceNumber + " synced successfully", json::serialize(data));
}

// Counts requests that met a fault or were rejected as well, since handleApi counts before it
// checks. A name never requested gives 0.
std::int64_t DemoErp::requestCount(const std::string& endpoint) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_requestCounts.find(endpoint);
    return it == m_requestCounts.end() ? 0 : it->second;
}

// Returns a copy, because the stored map may be cleared by the next request as soon as the lock is
// released.
std::map<std::string, std::string> DemoErp::lastHeaders(const std::string& endpoint) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_lastHeaders.find(endpoint);
    return it == m_lastHeaders.end() ? std::map<std::string, std::string>{} : it->second;
}

// One handler for three routes, told apart by path: state reports, reset clears, and the plain
// control path adds fault rules.
void DemoErp::handleControl(const httplib::Request& req, httplib::Response& res) {
    if (req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
        res.status = 403;
        return;
    }
    if (req.path == "/__control/state") {
        json::object state;
        state["rules"] = m_faults.toJson();
        json::object counts;
        std::lock_guard lock(m_mutex);
        for (const auto& [endpoint, n] : m_requestCounts) {
            counts[endpoint] = n;
        }
        state["requests"] = std::move(counts);
        state["uploads"] = m_uploads;
        state["next_invoice_number"] = m_nextInvoiceNumber;
        res.set_content(json::serialize(state), kJsonType);
        return;
    }
    if (req.path == "/__control/reset") {
        // Drops the rules, counters and headers only. Sessions, recorded invoices and the next
        // invoice number stay.
        m_faults.clear();
        std::lock_guard lock(m_mutex);
        m_requestCounts.clear();
        m_lastHeaders.clear();
        res.set_content(R"({"ok":true})", kJsonType);
        return;
    }
    try {
        const json::value v = json::parse(req.body);
        // All rules are parsed before one is added, so a mistake in the third of three answers 400
        // and installs none. A single rule may be sent without an array around it.
        std::vector<FaultRule> rules;
        if (v.is_array()) {
            for (const auto& e : v.get_array()) {
                rules.push_back(parseFaultRule(e));
            }
        } else {
            rules.push_back(parseFaultRule(v));
        }
        for (auto& rule : rules) {
            m_faults.add(std::move(rule));
        }
        res.set_content(R"({"ok":true})", kJsonType);
    } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(R"({"ok":false,"error":)" + jsonQuoted(e.what()) + "}", kJsonType);
    }
}

} // namespace kalvory::demoerp
