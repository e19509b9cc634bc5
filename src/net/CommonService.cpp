#include "net/CommonService.h"

#include "domain/json/JsonText.h"
#include "net/ServerCallError.h"

namespace kalvory {

namespace {

const boost::json::array& asList(const boost::json::value& value, const char* what) {
    if (!value.is_array())
        throw ServerCallError(std::string("The server's ") + what + " are not a list.");
    return value.get_array();
}

} // namespace


QCoro::Task<ApiResult> CommonService::call(QString endpoint, boost::json::object body) {
    auto task = postData(std::move(endpoint), std::move(body));
    co_return co_await std::move(task);
}

const boost::json::value& CommonService::payload(const ApiResult& result, const QString& endpoint,
                                                 const std::optional<QString>& refusedMessage) {
    if (result.failed())
        throw ServerCallError("No usable answer from the server to " + endpoint.toStdString() + ".");
    if (!result.body->is_object())
        throw ServerCallError("The server's answer to " + endpoint.toStdString() + " is not an object.");
    const auto& envelope = result.body->get_object();
    const auto* status = envelope.if_contains("status");
    if (!status || !status->is_bool() || !status->get_bool()) {
        QString message;
        if (refusedMessage) {
            message = *refusedMessage;
        } else if (const auto* msg = envelope.if_contains("msg"); msg && msg->is_string()) {
            message = QString::fromUtf8(msg->get_string().data(), qsizetype(msg->get_string().size()));
        } else {
            message = QStringLiteral("Something went wrong");
        }
        showErrorSnackBar(message);
        throw ServerCallError("The server refused " + endpoint.toStdString() + ": " + message.toStdString());
    }
    const auto* data = envelope.if_contains("data");
    if (!data)
        throw ServerCallError("The server's answer to " + endpoint.toStdString() + " has no data.");
    return *data;
}

QCoro::Task<boost::json::array> CommonService::getUserTypes() {
    const QString endpoint = QStringLiteral("get-user-types");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    co_return asList(payload(result, endpoint, QStringLiteral("Something went wrong")), "user types");
}

QCoro::Task<std::vector<Ledger>> CommonService::getLedgers() {
    const QString endpoint = QStringLiteral("get-shops");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    co_return Ledger::fromListJson(asList(payload(result, endpoint), "ledgers"));
}

QCoro::Task<ProductPage> CommonService::getProductsPaginated(int page) {
    const QString endpoint = QStringLiteral("get-offline-products");
    auto task = call(endpoint, {{"page", page}});
    const ApiResult result = co_await std::move(task);
    const auto& data = payload(result, endpoint);
    if (!data.is_object())
        throw ServerCallError("The server's product page is not an object.");
    const auto& object = data.get_object();
    const auto* list = object.if_contains("data");
    if (!list)
        throw ServerCallError("The server's product page has no products.");
    ProductPage out;
    out.products = Product::fromListJsonShared(asList(*list, "products"));
    // A missing "next_page_url" ends the download like null does; any other value means more.
    if (const auto* next = object.if_contains("next_page_url"); next && !next->is_null())
        out.nextPageUrl = next->is_string() ? std::string(next->get_string()) : writeJson(*next);
    co_return out;
}

QCoro::Task<std::vector<Ledger>> CommonService::getPaymentMethods() {
    const QString endpoint = QStringLiteral("get-payment-methods");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    co_return Ledger::fromListJson(asList(payload(result, endpoint), "payment methods"));
}

QCoro::Task<Company> CommonService::getCompany() {
    const QString endpoint = QStringLiteral("get-company-details");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    const auto& data = payload(result, endpoint);
    if (!data.is_object())
        throw ServerCallError("The server's company details are not an object.");
    co_return Company::fromJson(data.get_object());
}

QCoro::Task<QString> CommonService::getInvoiceNumber() {
    const QString endpoint = QStringLiteral("get-invoice-number");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    const auto& data = payload(result, endpoint);
    if (data.is_string())
        co_return QString::fromUtf8(data.get_string().data(), qsizetype(data.get_string().size()));
    if (data.is_number())
        co_return QString::fromStdString(writeJson(data));
    throw ServerCallError("The server's invoice number is neither a number nor a text.");
}

} // namespace kalvory
