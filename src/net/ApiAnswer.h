#pragma once

// Reading a server answer into an ApiResult. Kept apart from ApiService (and its network, settings
// and notice dependencies) so that it needs Qt Core only: the fuzzer links just this.

#include <QByteArray>
#include <QString>

#include <boost/json/storage_ptr.hpp>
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
    // The HTTP status of an answer that arrived, also when its body could not be read; 0 when none
    // arrived.
    int httpStatus = 0;
    // The request reached no server at all (connection refused, unknown host, an address that is
    // not allowed): whatever it carried was certainly not taken.
    bool neverSent = false;

    bool failed() const { return !body.has_value(); }
    // The server no longer accepts the sign-in the request carried (a revoked or expired token).
    bool signInRefused() const { return httpStatus == 401; }
    static ApiResult failure(QString reason = {}) {
        ApiResult result;
        result.failureReason = std::move(reason);
        return result;
    }
};

// An answer as it came off the wire, not yet read: either `failure` (no connection, time limit,
// not an HTTP answer) or the HTTP status, the Content-Type and the body's bytes. It can be read on
// any thread, so a big one (a product page) need not be parsed on the window's.
struct RawAnswer {
    std::optional<ApiResult> failure;
    int statusCode = 0;
    QByteArray contentType;
    QByteArray bytes;
};

// Decodes an answer that arrived with an HTTP status: its text by the charset the Content-Type
// names (UTF-8 when none, read as it arrived), then JSON. Never throws; anything unreadable is a
// failure with a reason. The body's tree is allocated from `storage` (an arena for a big answer
// that is dropped whole; it must then outlive the result).
ApiResult decodeApiAnswer(int statusCode, const QByteArray& contentType, const QByteArray& bytes,
                          boost::json::storage_ptr storage = {});
// The same for a raw answer: its failure as it is, or its decoded body.
ApiResult decodeApiAnswer(const RawAnswer& raw, boost::json::storage_ptr storage = {});

// An answer's text in UTF-8, decoded by the charset its Content-Type names (UTF-8 as it arrived,
// without a copy, when it names none); none when that charset is unknown or the text is not in it.
std::optional<QByteArray> utf8Text(const QByteArray& contentType, const QByteArray& bytes);

// The reason given when something other than the ERP answered.
QString notOurServerReason();

// What the server said in an answer: its "msg", or else its "message" (the form of the ERP's
// error answers, such as {"message":"Unauthenticated."}), trimmed and cut to a few hundred
// characters; "" when it said nothing.
QString serverMessage(const ApiResult& result);

// A request or answer body as the debug log may show it: customers' names and phone numbers are
// masked, whatever the nesting.
std::string loggableAnswer(const boost::json::value& body);

} // namespace kalvory
