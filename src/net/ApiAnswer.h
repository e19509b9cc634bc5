#pragma once

// Reading a server answer into an ApiResult. Kept apart from ApiService (and its network, settings
// and notice dependencies) so that it needs Qt Core only: the fuzzer links just this.

#include <QByteArray>
#include <QString>

#include <boost/json/value.hpp>

#include <optional>
#include <string>

namespace kalvory {

// What a server call gives its caller. A call that failed (no connection, time limit, an answer
// that is not JSON, a malformed error body) has status code 1 and no body; `failureReason` then
// says what went wrong in words a cashier can act on.
struct ApiResult {
    int statusCode = 1;
    std::optional<boost::json::value> body;
    std::optional<QByteArray> bodyText; // the answer's text in UTF-8, on plain results only
    QString failureReason;              // set on failed results only

    bool failed() const { return !body.has_value(); }
    static ApiResult failure(QString reason = {}) {
        ApiResult result;
        result.failureReason = std::move(reason);
        return result;
    }
};

// Decodes an answer that arrived with an HTTP status: its text by the charset the Content-Type
// names (UTF-8 when none, read as it arrived), then JSON. Never throws; anything unreadable is a failure with a reason.
ApiResult decodeApiAnswer(int statusCode, const QByteArray& contentType, const QByteArray& bytes);

// The reason given when something other than the ERP answered.
QString notOurServerReason();

// A request or answer body as the debug log may show it: customers' names and phone numbers are
// masked, whatever the nesting.
std::string loggableAnswer(const boost::json::value& body);

} // namespace kalvory
