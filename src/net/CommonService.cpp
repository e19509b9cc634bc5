#include "net/CommonService.h"

#include "domain/json/JsonText.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Logging.h"
#include "net/ServerCallError.h"

#include <exception>
#include <limits>

namespace kalvory {

namespace {

const boost::json::array& asList(const boost::json::value& value, const char* what) {
    if (!value.is_array()) {
        throw ServerCallError(std::string("The server's ") + what + " are not a list.");
    }
    return value.get_array();
}

template <typename T>
boost::json::value orNull(const std::optional<T>& value) {
    if (!value) {
        return nullptr;
    }
    return boost::json::value(*value);
}

} // namespace

QCoro::Task<ApiResult> CommonService::call(QString endpoint, boost::json::object body) {
    auto task = postData(std::move(endpoint), std::move(body));
    co_return co_await std::move(task);
}

const boost::json::value& CommonService::payload(const ApiResult& result, const QString& endpoint,
                                                 const std::optional<QString>& refusedMessage) {
    if (result.failed()) {
        throw ServerCallError("No usable answer from the server to " + endpoint.toStdString() + ": " +
                              result.failureReason.toStdString());
    }
    if (!result.body->is_object()) {
        throw ServerCallError("The server's answer to " + endpoint.toStdString() + " is not an object.");
    }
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
    if (!data) {
        throw ServerCallError("The server's answer to " + endpoint.toStdString() + " has no data.");
    }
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
    auto task = getProductPageJson(page);
    ProductPageJson answer = co_await std::move(task);
    co_return ProductPage{Product::fromListJsonShared(answer.products), std::move(answer.nextPageUrl)};
}

QCoro::Task<ProductPageJson> CommonService::getProductPageJson(int page) {
    const QString endpoint = QStringLiteral("get-offline-products");
    auto task = call(endpoint, {{"page", page}});
    ApiResult result = co_await std::move(task);
    const auto& data = payload(result, endpoint);
    if (!data.is_object()) {
        throw ServerCallError("The server's product page is not an object.");
    }
    const auto& object = data.get_object();
    const auto* list = object.if_contains("data");
    if (!list) {
        throw ServerCallError("The server's product page has no products.");
    }
    ProductPageJson out;
    // The list is taken out of the answer, not copied: a page holds hundreds of products.
    out.products = std::move(const_cast<boost::json::array&>(asList(*list, "products")));
    // A missing "next_page_url" ends the download like null does; any other value means more.
    if (const auto* next = object.if_contains("next_page_url"); next && !next->is_null()) {
        out.nextPageUrl = next->is_string() ? std::string(next->get_string()) : writeJson(*next);
    }
    // Anything else in "last_page" is not a page count and is left unread.
    if (const auto* last = object.if_contains("last_page")) {
        if (last->is_int64() && last->get_int64() >= 1) {
            out.lastPage = last->get_int64();
        } else if (last->is_uint64()) {
            out.lastPage = std::numeric_limits<std::int64_t>::max();
        }
    }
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
    if (!data.is_object()) {
        throw ServerCallError("The server's company details are not an object.");
    }
    co_return Company::fromJson(data.get_object());
}

QCoro::Task<QString> CommonService::getInvoiceNumber() {
    const QString endpoint = QStringLiteral("get-invoice-number");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    const auto& data = payload(result, endpoint);
    if (data.is_string()) {
        co_return QString::fromUtf8(data.get_string().data(), qsizetype(data.get_string().size()));
    }
    if (data.is_number()) {
        co_return QString::fromStdString(writeJson(data));
    }
    throw ServerCallError("The server's invoice number is neither a number nor a text.");
}

boost::json::object CommonService::offlineSaleBody(const OfflineSaleRecord& sale) {
    namespace bj = boost::json;
    bj::array itemIds, quantities, rates, unitSalesRates, unitQuantities, unitIds, batchIds, lineDiscounts;
    for (const OfflineSaleItemRecord& item : sale.items) {
        itemIds.push_back(orNull(item.product_id));
        quantities.emplace_back(item.quantity);
        rates.emplace_back(item.price);
        unitSalesRates.emplace_back(item.price_inc);
        unitQuantities.emplace_back(item.quantity);
        unitIds.push_back(orNull(item.unit_id));
        batchIds.push_back(orNull(item.batch_id));
        lineDiscounts.emplace_back(item.discount_percent);
    }
    bj::array modeIds, amounts;
    for (const OfflineSalePaymentRecord& payment : sale.payments) {
        modeIds.emplace_back(payment.payment_mode_id);
        amounts.emplace_back(payment.amount);
    }
    bj::object body;
    body["is_cancelled"] = std::int64_t(sale.isCancelled() ? 1 : 0);
    body["discount"] = sale.bill_discount_percent;
    body["round_off"] = sale.round_off;
    body["grand_total"] = sale.grand_total;
    body["invoice_number"] = sale.invoice_number.value_or(std::string());
    body["item_id"] = std::move(itemIds);
    body["qty"] = std::move(quantities);
    body["rate"] = std::move(rates);
    body["unit_sales_rate"] = std::move(unitSalesRates);
    body["unit_qty"] = std::move(unitQuantities);
    body["unit_id"] = std::move(unitIds);
    body["batch_id"] = std::move(batchIds);
    body["remarks"] = "";
    body["discount_item"] = std::move(lineDiscounts);
    body["customer_name"] = orNull(sale.customer_name);
    body["customer_phone"] = orNull(sale.customer_phone);
    body["credit_party"] = orNull(sale.credit_party_id);
    body["payment_mode_id"] = std::move(modeIds);
    body["payment_amount"] = std::move(amounts);
    body["pdc_date"] = sale.pdc_date ? bj::value(sale.pdc_date->toIsoText()) : bj::value(nullptr);
    body["pdc_amount"] = orNull(sale.pdc_amount);
    body["pdc_bank_name"] = orNull(sale.pdc_bank_name);
    body["pdc_cheque_no"] = orNull(sale.pdc_cheque_no);
    body["invoice_date"] = sale.created_at.toDayText();
    return body;
}

QCoro::Task<bool> CommonService::placeOfflineSale(OfflineSaleRecord sale) {
    try {
        auto task = call(QStringLiteral("place-offline-kalvory"), offlineSaleBody(sale));
        const ApiResult result = co_await std::move(task);
        if (result.failed()) {
            throw ServerCallError("No usable answer from the server to place-offline-kalvory.");
        }
        if (result.body->is_object()) {
            const auto* status = result.body->get_object().if_contains("status");
            if (status && status->is_bool() && status->get_bool()) {
                co_return true;
            }
        }
        qCDebug(lcNet).noquote() << QStringLiteral("Offline sale API failed: ") +
                                        QString::fromStdString(loggableJson(*result.body));
    } catch (const std::exception& e) {
        qCWarning(lcNet).noquote() << QStringLiteral("placeOfflineSale : ") + QString::fromUtf8(e.what());
    }
    co_return false;
}

} // namespace kalvory
