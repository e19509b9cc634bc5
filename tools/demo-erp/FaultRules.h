#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalvory::demoerp {

// A scripted failure, so that a test can say "refuse the second upload" or "break product page 2".
//
// JSON form (the --fault option and POST /__control take the same object):
//   {"endpoint": "place-offline-kalvory",   endpoint name, or "*" for every endpoint
//    "mode": "status-false",                see FaultMode
//    "match": {"page": 2},                  optional: top-level request keys that must be equal
//    "after": 1,                            optional: matching requests let through first (default 0)
//    "count": 1,                            optional: how many requests it hits; 0 = all (default 1)
//    "delay_ms": 0,                         optional: wait before answering (any mode)
//    "http_status": 500,                    optional: status for refuse/html/raw
//    "msg": "...",                          optional: message for status-false/refuse
//    "body": "...", "content_type": "..."}  raw mode: the exact answer
enum class FaultMode { Delay, StatusFalse, Refuse, Html, Malformed, Drop, Raw };

struct FaultRule {
    std::string endpoint = "*";
    FaultMode mode = FaultMode::StatusFalse;
    boost::json::object match;
    std::int64_t after = 0;
    std::int64_t count = 1;
    std::int64_t delayMs = 0;
    int httpStatus = 0;
    std::string msg;
    std::string body;
    std::string contentType;

    // Bookkeeping: matching requests seen, and how many were hit.
    std::int64_t seen = 0;
    std::int64_t fired = 0;
};

// Reads a rule; throws std::invalid_argument with a readable reason when it is not one.
FaultRule parseFaultRule(const boost::json::value& value);
boost::json::object faultRuleToJson(const FaultRule& rule);
const char* faultModeName(FaultMode mode);

// Thread-safe list of rules, consulted once per API request.
class FaultRules {
public:
    void add(FaultRule rule);
    void clear();
    // The rule that hits this request, if any (its counters are advanced).
    std::optional<FaultRule> take(const std::string& endpoint, const boost::json::object& body);
    boost::json::array toJson() const;

private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
};

} // namespace kalvory::demoerp
