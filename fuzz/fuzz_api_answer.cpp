// The server answer reader: whatever bytes arrive, with whatever status and Content-Type, the
// reader gives a result without throwing; a failure always carries a reason for the cashier and a
// success keeps the status; the body it accepts writes back to the same value; and the debug-log
// form of it never shows a customer's name or phone number.
//
// Input layout: byte 0 picks the HTTP status, byte 1 the Content-Type, the rest is the body.

#include "FuzzCheck.h"

#include "domain/json/JsonText.h"
#include "net/ApiAnswer.h"

#include <boost/json/value.hpp>

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>

namespace {

constexpr std::array kStatuses{200, 201, 204, 301, 400, 401, 403, 404, 419, 422, 429, 500, 502, 503, 0, 999};

constexpr std::array<const char*, 10> kContentTypes{
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=UTF-8",
    "application/json; charset=\"iso-8859-1\"",
    "text/html; charset=UTF-8",
    "text/plain",
    "",
    "application/json; charset=utf-16",
    "application/json; charset=x-nonesuch",
    "application/json;charset=windows-1252",
};

bool isPersonalKey(std::string_view key) {
    return key == "customer_name" || key.find("phone") != std::string_view::npos ||
           key.find("mobile") != std::string_view::npos;
}

// True when every personal field that holds something reads "***".
bool personalFieldsMasked(const boost::json::value& value) {
    if (value.is_object()) {
        for (const auto& entry : value.get_object()) {
            if (isPersonalKey(entry.key())) {
                if (!entry.value().is_null() && entry.value() != boost::json::value("***")) {
                    return false;
                }
            } else if (!personalFieldsMasked(entry.value())) {
                return false;
            }
        }
    } else if (value.is_array()) {
        for (const auto& element : value.get_array()) {
            if (!personalFieldsMasked(element)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int status = kStatuses[data[0] % kStatuses.size()];
    const QByteArray contentType(kContentTypes[data[1] % kContentTypes.size()]);
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    kalvory::ApiResult result;
    try {
        result = kalvory::decodeApiAnswer(status, contentType, body);
    } catch (const std::exception&) {
        FUZZ_CHECK(false, "the answer reader threw");
    }

    if (result.failed()) {
        FUZZ_CHECK(result.statusCode == 1, "a failed answer kept a status");
        FUZZ_CHECK(!result.failureReason.isEmpty(), "a failed answer without a reason");
        return 0;
    }
    FUZZ_CHECK(result.statusCode == status, "an accepted answer lost its status");
    FUZZ_CHECK(result.failureReason.isEmpty(), "an accepted answer carries a failure reason");

    const std::string written = kalvory::writeJson(*result.body);
    try {
        FUZZ_CHECK(kalvory::parseJson(written) == *result.body, "an accepted body changed when written back");
    } catch (const std::exception&) {
        FUZZ_CHECK(false, "an accepted body was written as text the reader refuses");
    }

    const std::string logged = kalvory::loggableAnswer(*result.body);
    try {
        FUZZ_CHECK(personalFieldsMasked(kalvory::parseJson(logged)), "the log form shows a customer's details");
    } catch (const std::exception&) {
        FUZZ_CHECK(false, "the log form is not JSON");
    }
    return 0;
}
