#include "net/ApiAnswer.h"

#include "domain/json/JsonText.h"
#include "framework/Logging.h"
#include "net/ErrorResponse.h"

#include <QStringDecoder>

#include <exception>

namespace kalvory {

namespace {

// The charset named by a Content-Type value, lower-cased, or "" when it names none.
QByteArray charsetOf(const QByteArray& contentType) {
    // The name is matched in any letter case and the first charset wins: `application/json;
    // Charset="UTF-8"` gives "utf-8".
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            // A lone quote both starts and ends with a quote; the size check keeps it from
            // counting as a pair.
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
                name = name.mid(1, name.size() - 2);
            }
            return name.toLower();
        }
    }
    return {};
}

} // namespace

// JSON is UTF-8 (RFC 8259), and most servers send plain "application/json": an answer that names
// no charset is read as UTF-8 (a leading byte order mark is skipped). One that names a charset is
// read by it, Latin-1 included. The text comes back as UTF-8. A UTF-8 answer is taken as it
// arrived, without a copy: a product page is megabytes, and decoding it to UTF-16 only to encode
// it back for the JSON reader cost more than reading it. Its UTF-8 is checked by that reader,
// which refuses a malformed sequence.
std::optional<QByteArray> utf8Text(const QByteArray& contentType, const QByteArray& bytes) {
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8") {
        return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    }
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    const QString text = decoder.decode(QByteArrayView(bytes));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text.toUtf8();
}

namespace {

bool isPersonalKey(std::string_view key) {
    return key == "customer_name" || key.find("phone") != std::string_view::npos ||
           key.find("mobile") != std::string_view::npos;
}

void maskPersonal(boost::json::value& value) {
    if (value.is_object()) {
        for (auto& entry : value.get_object()) {
            // A masked value is replaced whole, even an object or array. Null stays null, so the
            // log still shows that nothing was given.
            if (isPersonalKey(entry.key()) && !entry.value().is_null()) {
                entry.value() = "***";
            } else {
                maskPersonal(entry.value());
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value.get_array()) {
            maskPersonal(element);
        }
    }
}

ApiResult decodeAnswerBody(int statusCode, const QByteArray& contentType, const QByteArray& bytes,
                           boost::json::storage_ptr storage);

constexpr qsizetype kLongestShownMessage = 400;

// An error body the caller reads itself: no text kept beside it.
ApiResult errorAnswer(int statusCode, std::optional<boost::json::value> body) {
    ApiResult answer;
    answer.statusCode = statusCode;
    answer.body = std::move(body);
    return answer;
}

} // namespace

QString notOurServerReason() { return QStringLiteral("The answer did not come from the ERP server (it is not JSON)."); }

ApiResult decodeApiAnswer(int statusCode, const QByteArray& contentType, const QByteArray& bytes,
                          boost::json::storage_ptr storage) {
    ApiResult decoded = decodeAnswerBody(statusCode, contentType, bytes, std::move(storage));
    decoded.httpStatus = statusCode;
    return decoded;
}

ApiResult decodeApiAnswer(const RawAnswer& raw, boost::json::storage_ptr storage) {
    if (raw.failure) {
        return *raw.failure;
    }
    return decodeApiAnswer(raw.statusCode, raw.contentType, raw.bytes, std::move(storage));
}

QString serverMessage(const ApiResult& result) {
    const auto* envelope = result.body ? result.body->if_object() : nullptr;
    if (!envelope) {
        return {};
    }
    for (const char* key : {"msg", "message"}) {
        if (const auto* text = envelope->if_contains(key); text && text->is_string()) {
            const QString said =
                QString::fromUtf8(text->get_string().data(), qsizetype(text->get_string().size())).trimmed();
            if (said.size() > kLongestShownMessage) {
                // A notice is no place for a page of text (an error dump, a huge refusal).
                return said.left(kLongestShownMessage) + QStringLiteral("…");
            }
            if (!said.isEmpty()) {
                return said;
            }
        }
    }
    return {};
}

namespace {

ApiResult decodeAnswerBody(int statusCode, const QByteArray& contentType, const QByteArray& bytes,
                           boost::json::storage_ptr storage) {
    try {
        const std::optional<QByteArray> text = utf8Text(contentType, bytes);
        if (!text) {
            return ApiResult::failure(notOurServerReason());
        }
        const std::string_view view(text->constData(), std::size_t(text->size()));
        // Made in the same storage as the tree: an assignment across storages would copy it.
        boost::json::value parsed(storage);
        try {
            parsed = parseJson(view, storage);
        } catch (const std::exception&) {
            return ApiResult::failure(notOurServerReason());
        }

        ApiResult result;
        result.statusCode = statusCode;
        result.body =
            parsed.is_null() ? boost::json::value(boost::json::string_view(view), storage) : std::move(parsed);
        result.bodyText = *text;
        if (statusCode == 200 || result.body->is_string()) {
            return result;
        }

        if (result.body->is_object() && !result.body->get_object().empty()) {
            const auto& object = result.body->get_object();
            const auto& first = *object.begin();
            const bool errorList = first.key() == "errors" && first.value().is_array() &&
                                   !first.value().get_array().empty() &&
                                   first.value().get_array().front().is_object() &&
                                   !first.value().get_array().front().get_object().empty() &&
                                   first.value().get_array().front().get_object().begin()->key() == "code";
            if (errorList) {
                ErrorResponse::fromJson(object); // throws on a malformed entry
                return errorAnswer(statusCode, std::move(result.body));
            }
            if (first.key().starts_with("message")) {
                const auto* message = object.if_contains("message");
                if (message && !message->is_null() && !message->is_string()) {
                    return ApiResult::failure(QStringLiteral("The server's error answer could not be read."));
                }
                return errorAnswer(statusCode, std::move(result.body));
            }
        }
        return result;
    } catch (const std::exception& e) {
        qCDebug(lcNet).noquote() << QStringLiteral("Undecodable answer: ") + QString::fromUtf8(e.what());
        return ApiResult::failure(QStringLiteral("The server's answer could not be read."));
    }
}

} // namespace

std::string loggableAnswer(const boost::json::value& body) {
    boost::json::value copy = body;
    maskPersonal(copy);
    return writeJson(copy);
}

} // namespace kalvory
