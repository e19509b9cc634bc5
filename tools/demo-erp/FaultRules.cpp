/*
 * Turns JSON descriptions of scripted failures into rules and decides, request by request, which
 * rule hits. parseFaultRule() checks an object strictly and throws at the first problem, so that
 * only a complete rule reaches FaultRules::add(). take() then walks the stored rules in the order
 * they were added, advances the counters kept inside them and hands back a copy of the one that
 * fires. The list and its counters are guarded by one mutex, while parsing or formatting a single
 * rule touches no shared state.
 */
#include "demo-erp/FaultRules.h"

#include <boost/json/array.hpp>

#include <stdexcept>

namespace json = boost::json;

namespace kalvory::demoerp {

namespace {

struct ModeName {
    FaultMode mode;
    const char* name;
};

// Read in both directions: parseFaultRule() finds a mode by name, faultModeName() a name by mode.
// A new mode needs a row here, and the error text in parseFaultRule() lists the names by hand.
constexpr ModeName kModes[] = {
    {FaultMode::Delay, "delay"}, {FaultMode::StatusFalse, "status-false"}, {FaultMode::Refuse, "refuse"},
    {FaultMode::Html, "html"},   {FaultMode::Malformed, "malformed"},      {FaultMode::Drop, "drop"},
    {FaultMode::Raw, "raw"},
};

// An absent key and an explicit null both give the fallback; a fraction, a text or a number above
// INT64_MAX throws.
std::int64_t intField(const json::object& o, const char* key, std::int64_t fallback) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) {
        return fallback;
    }
    if (v->is_int64()) {
        return v->get_int64();
    }
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(v->get_uint64());
    }
    throw std::invalid_argument(std::string("\"") + key + "\" must be a whole number");
}

// Absent, null and "" all come back as an empty string, so callers cannot tell them apart.
std::string textField(const json::object& o, const char* key) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) {
        return {};
    }
    if (!v->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    }
    return std::string(v->get_string());
}

} // namespace

const char* faultModeName(FaultMode mode) {
    for (const auto& m : kModes) {
        if (m.mode == mode) {
            return m.name;
        }
    }
    return "?";
}

FaultRule parseFaultRule(const json::value& value) {
    if (!value.is_object()) {
        throw std::invalid_argument("a fault rule must be a JSON object");
    }
    const auto& o = value.as_object();
    // Unknown keys are refused, so writing "delay" for "delay_ms" fails at once instead of quietly
    // leaving the default in place.
    for (const auto& entry : o) {
        static constexpr const char* known[] = {"endpoint", "mode",        "match", "after", "count",
                                                "delay_ms", "http_status", "msg",   "body",  "content_type"};
        bool ok = false;
        for (const char* k : known) {
            ok = ok || entry.key() == k;
        }
        if (!ok) {
            throw std::invalid_argument("unknown key \"" + std::string(entry.key()) + "\" in fault rule");
        }
    }

    FaultRule rule;
    rule.endpoint = textField(o, "endpoint");
    if (rule.endpoint.empty()) {
        rule.endpoint = "*";
    }
    const std::string mode = textField(o, "mode");
    bool found = false;
    for (const auto& m : kModes) {
        if (mode == m.name) {
            rule.mode = m.mode;
            found = true;
        }
    }
    if (!found) {
        throw std::invalid_argument("\"mode\" must be one of delay, status-false, refuse, html, "
                                    "malformed, drop, raw");
    }
    if (const auto* m = o.if_contains("match"); m && !m->is_null()) {
        if (!m->is_object()) {
            throw std::invalid_argument("\"match\" must be an object");
        }
        rule.match = m->get_object();
    }
    rule.after = intField(o, "after", 0);
    rule.count = intField(o, "count", 1);
    rule.delayMs = intField(o, "delay_ms", 0);
    // Kept in 64 bits until the range check has passed, so the narrowing to int below cannot
    // change the value. 0 means no status was given.
    const std::int64_t status = intField(o, "http_status", 0);
    if (rule.after < 0 || rule.delayMs < 0 || rule.delayMs > 600000) {
        throw std::invalid_argument("\"after\" must be 0 or more and \"delay_ms\" 0 to 600000");
    }
    if (status != 0 && (status < 100 || status > 599)) {
        throw std::invalid_argument("\"http_status\" must be 100 to 599");
    }
    rule.httpStatus = static_cast<int>(status);
    rule.msg = textField(o, "msg");
    rule.body = textField(o, "body");
    rule.contentType = textField(o, "content_type");
    if (rule.mode == FaultMode::Delay && rule.delayMs == 0) {
        throw std::invalid_argument("a delay rule needs \"delay_ms\"");
    }
    return rule;
}

// Reports the live counters but leaves out msg, body and content_type. parseFaultRule() refuses
// "seen" and "fired", so this output cannot be read back as a rule.
json::object faultRuleToJson(const FaultRule& rule) {
    json::object o;
    o["endpoint"] = rule.endpoint;
    o["mode"] = faultModeName(rule.mode);
    o["match"] = rule.match;
    o["after"] = rule.after;
    o["count"] = rule.count;
    o["delay_ms"] = rule.delayMs;
    o["http_status"] = rule.httpStatus;
    o["seen"] = rule.seen;
    o["fired"] = rule.fired;
    return o;
}

void FaultRules::add(FaultRule rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FaultRules::clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

// The first eligible rule in list order wins. With after = 1 and count = 1, the first matching
// request makes seen 1 and passes, the second makes seen 2 and fires, and the third finds the rule
// spent.
std::optional<FaultRule> FaultRules::take(const std::string& endpoint, const json::object& body) {
    std::lock_guard lock(m_mutex);
    std::optional<FaultRule> hit;
    for (auto& rule : m_rules) {
        if (rule.endpoint != "*" && rule.endpoint != endpoint) {
            continue;
        }
        // A spent rule is skipped before its seen counter moves. With count 0 this test never
        // applies, so the rule keeps firing.
        if (rule.count > 0 && rule.fired >= rule.count) {
            continue;
        }
        bool matches = true;
        for (const auto& entry : rule.match) {
            const auto* v = body.if_contains(entry.key());
            matches = matches && v && *v == entry.value();
        }
        if (!matches) {
            continue;
        }
        // Every matching rule counts the request, so "after" means "the n-th such request"
        // whatever other rules there are.
        ++rule.seen;
        if (!hit && rule.seen > rule.after) {
            ++rule.fired;
            // Copied after both counters have moved, so the caller's copy includes this hit and
            // stays valid if clear() runs meanwhile.
            hit = rule;
        }
    }
    return hit;
}

json::array FaultRules::toJson() const {
    std::lock_guard lock(m_mutex);
    json::array out;
    for (const auto& rule : m_rules) {
        out.push_back(faultRuleToJson(rule));
    }
    return out;
}

} // namespace kalvory::demoerp
