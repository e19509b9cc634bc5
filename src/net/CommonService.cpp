/*
 * Fetches master data and product pages and uploads stored sales, unpacking the server's envelope
 * of "status" and "data". The master-data calls await call(), hand the result to payload(), which
 * returns the data or throws, and convert it to records. Product pages can also be fetched raw by
 * fetchProductPage and read later by readProductPage, which tries a stream reader before the tree
 * reader. Uploads bypass payload() and sort each outcome into an UploadAnswer kind. What payload()
 * returns points into the ApiResult, which must therefore outlive its use.
 */
#include "net/CommonService.h"

#include "domain/json/JsonText.h"
#include "domain/json/RecordStream.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Logging.h"
#include "net/ServerCallError.h"

#include <exception>
#include <limits>

namespace kalvory {

namespace {

// Returns a reference into `value`, not a copy, so the value must outlive it. `what` completes the
// message, as in "The server's products are not a list."
const boost::json::array& asList(const boost::json::value& value, const char* what) {
    if (!value.is_array()) {
        throw ServerCallError(std::string("The server's ") + what + " are not a list.");
    }
    return value.get_array();
}

// Where a product page's parts are in its "data": the list itself is left where it is.
struct PageShape {
    // Borrowed from the tree given to pageShape, and valid only as long as that tree.
    const boost::json::array* products = nullptr;
    std::optional<std::string> nextPageUrl;
    std::optional<std::int64_t> lastPage;
};

// The page's links as the download follows them: a missing "next_page_url" ends it like null
// does, and any other value means more; anything but a positive whole number in "last_page" is
// not a page count and is left unread.
void readPageLinks(const boost::json::value* next, const boost::json::value* last,
                   std::optional<std::string>& nextPageUrl, std::optional<std::int64_t>& lastPage) {
    if (next && !next->is_null()) {
        // A value that is not a string is kept as its JSON text: 5 becomes "5" and false becomes
        // "false", and both still mean that another page follows.
        nextPageUrl = next->is_string() ? std::string(next->get_string()) : writeJson(*next);
    }
    if (last) {
        // 12 is taken as 12, while 0, -3, 2.5 and "12" leave lastPage empty. Boost.JSON's parser
        // uses uint64 only for whole numbers too big for int64, so 9223372036854775808 is capped
        // at the int64 maximum instead of wrapping to a negative count.
        if (last->is_int64() && last->get_int64() >= 1) {
            lastPage = last->get_int64();
        } else if (last->is_uint64()) {
            lastPage = std::numeric_limits<std::int64_t>::max();
        }
    }
}

// The product list is in a "data" of its own inside the envelope's "data", which is what arrives
// here. A missing list or a wrong type throws; missing links do not, as they only mean there is no
// next page or no known page count.
PageShape pageShape(const boost::json::value& data) {
    if (!data.is_object()) {
        throw ServerCallError("The server's product page is not an object.");
    }
    const auto& object = data.get_object();
    const auto* list = object.if_contains("data");
    if (!list) {
        throw ServerCallError("The server's product page has no products.");
    }
    PageShape shape;
    shape.products = &asList(*list, "products");
    readPageLinks(object.if_contains("next_page_url"), object.if_contains("last_page"), shape.nextPageUrl,
                  shape.lastPage);
    return shape;
}

// Gives an explicit null for a missing value, so that its key, or its place in a list, is still
// sent.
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

// The body is looked at only after failed() has said no. "status" must be the JSON bool true: 1 or
// "true" is not accepted. A "data" that is present but null gives a pointer to that null value,
// while a missing "data" gives nullptr.
const boost::json::value* CommonService::acceptedPayload(const ApiResult& result) {
    if (result.signInRefused() || result.failed() || !result.body->is_object()) {
        return nullptr;
    }
    const auto& envelope = result.body->get_object();
    const auto* status = envelope.if_contains("status");
    if (!status || !status->is_bool() || !status->get_bool()) {
        return nullptr;
    }
    return envelope.if_contains("data");
}

// Tries the accepted case first, then repeats its tests one at a time so that each cause gets its
// own error. Only a refusal in the envelope shows a notice; the other errors are just thrown.
// Since it may show one, it belongs on the window's thread, unlike acceptedPayload.
const boost::json::value& CommonService::payload(const ApiResult& result, const QString& endpoint,
                                                 const std::optional<QString>& refusedMessage) {
    if (const auto* data = acceptedPayload(result)) {
        return *data;
    }
    // Checked first: the refusal may come as an error page that cannot be read.
    if (result.signInRefused()) {
        throw SignInRefusedError(serverMessage(result));
    }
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
        // The server's own words when it gave any ("msg", or "message" in its error answers).
        QString message = serverMessage(result);
        // `refusedMessage` counts only when the server gave no words of its own. For {"status":
        // false} and no `refusedMessage`, the notice says "Something went wrong".
        if (message.isEmpty()) {
            message = refusedMessage.value_or(QStringLiteral("Something went wrong"));
        }
        showErrorSnackBar(message);
        throw ServerCallError("The server refused " + endpoint.toStdString() + ": " + message.toStdString());
    }
    // Reached only when "status" is true and "data" is missing, as every other cause has thrown
    // above.
    throw ServerCallError("The server's answer to " + endpoint.toStdString() + " has no data.");
}

QCoro::Task<boost::json::array> CommonService::getUserTypes() {
    const QString endpoint = QStringLiteral("get-user-types");
    auto task = call(endpoint);
    const ApiResult result = co_await std::move(task);
    // The list is copied here, because `result`, which it points into, ends with this coroutine.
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

// Shared by getProductPageJson and fetchProductPage, so both ways of getting a page ask the same
// endpoint.
const QString& CommonService::productsEndpoint() {
    static const QString endpoint = QStringLiteral("get-offline-products");
    return endpoint;
}

QCoro::Task<ProductPageJson> CommonService::getProductPageJson(int page) {
    auto task = call(productsEndpoint(), {{"page", page}});
    // Not const, since the product list is moved out of it below, and it must not be read for
    // products afterwards. The move is cheap only while both arrays use the same memory resource:
    // Boost.JSON copies the elements when they differ.
    ApiResult result = co_await std::move(task);
    const PageShape shape = pageShape(payload(result, productsEndpoint()));
    ProductPageJson out;
    // The list is taken out of the answer, not copied: a page holds hundreds of products.
    out.products = std::move(const_cast<boost::json::array&>(*shape.products));
    out.nextPageUrl = shape.nextPageUrl;
    out.lastPage = shape.lastPage;
    co_return out;
}

// Judges nothing: a refusal or a failed call comes back inside the RawAnswer, and readProductPage
// sorts it out.
QCoro::Task<RawAnswer> CommonService::fetchProductPage(int page, std::shared_ptr<CallAbort> abort) {
    auto task = postRaw(productsEndpoint(), {{"page", page}}, std::move(abort));
    co_return co_await std::move(task);
}

ProductPageAnswer CommonService::readProductPage(const RawAnswer& raw, std::vector<Product> reuse) {
    ProductPageAnswer answer;
    // The plain page, nearly all of a download's bytes, is read straight into products. Whatever
    // that reader is not sure of (a refusal, another shape, a malformed product, bad text) is read
    // again below by the tree reader, which gives the same products or refuses it in its words.
    if (!raw.failure && raw.statusCode == 200) {
        if (const std::optional<QByteArray> text = utf8Text(raw.contentType, raw.bytes)) {
            json::StreamedPage<Product> page;
            // The old products serve as storage to fill again. If the stream reader's page is not
            // used, they are dropped with it and the tree reader makes new ones.
            page.records = std::move(reuse);
            const bool read =
                json::readStreamedPage(std::string_view(text->constData(), std::size_t(text->size())), page);
            const auto& status = page.parts.status;
            // A complete read is not enough. A page with "status" false or missing also goes to
            // the tree reader, because only that one fills `result`, which payload() needs to
            // report the refusal.
            if (read && status && status->is_bool() && status->get_bool()) {
                // On this path `arena` and `result` stay as they were constructed, so the caller
                // must go by `isPage` and leave `result` alone.
                answer.isPage = true;
                answer.products = std::move(page.records);
                readPageLinks(page.parts.nextPageUrl ? &*page.parts.nextPageUrl : nullptr,
                              page.parts.lastPage ? &*page.parts.lastPage : nullptr, answer.nextPageUrl,
                              answer.lastPage);
                return answer;
            }
        }
    }
    return readProductPageTree(raw);
}

ProductPageAnswer CommonService::readProductPageTree(const RawAnswer& raw) {
    ProductPageAnswer answer;
    // The arena must exist before decoding, as the tree is built in it, and the storage_ptr made
    // from the raw pointer does not own it. Being on the heap, it keeps its address when the
    // answer is moved, so the tree inside `result` stays valid.
    answer.arena = std::make_unique<boost::json::monotonic_resource>();
    answer.result = decodeApiAnswer(raw, boost::json::storage_ptr(answer.arena.get()));
    const auto* data = acceptedPayload(answer.result);
    // Not a page: `result` goes back together with the arena it lives in, ready for payload().
    if (!data) {
        return answer;
    }
    const PageShape shape = pageShape(*data);
    answer.isPage = true;
    answer.nextPageUrl = shape.nextPageUrl;
    answer.lastPage = shape.lastPage;
    // A wrong page shape has thrown by now, but a bad product is only recorded. The answer then
    // has `isPage` true, no products and `productsRefused` set, so a caller must check that before
    // taking the empty list as a page without products.
    try {
        answer.products = json::readRecordList<Product>(*shape.products);
    } catch (...) {
        answer.productsRefused = std::current_exception();
    }
    // The products are copied out: the tree goes now, the answer before its arena.
    answer.result = ApiResult();
    answer.arena.reset();
    return answer;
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
    // A text is passed on unchanged, so "0042" keeps its zeros; a number such as 1001 becomes
    // "1001". Anything else, null included, throws.
    if (data.is_string()) {
        co_return QString::fromUtf8(data.get_string().data(), qsizetype(data.get_string().size()));
    }
    if (data.is_number()) {
        co_return QString::fromStdString(writeJson(data));
    }
    throw ServerCallError("The server's invoice number is neither a number nor a text.");
}

// Sends the sale as parallel lists: entry i of each item list describes line i. Two lines and one
// payment give eight lists of two entries and two lists of one. Lists left at different lengths
// would pair values with the wrong line.
boost::json::object CommonService::offlineSaleBody(const OfflineSaleRecord& sale) {
    namespace bj = boost::json;
    bj::array itemIds, quantities, rates, unitSalesRates, unitQuantities, unitIds, batchIds, lineDiscounts;
    for (const OfflineSaleItemRecord& item : sale.items) {
        // A line without a product still adds a null. Skipping it would shift the ids of all later
        // lines by one place.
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
    // Boost.JSON objects keep their keys in the order of insertion, so the order of these
    // assignments is the order of the keys. The lists are moved in and are not to be used
    // afterwards.
    bj::object body;
    body["is_cancelled"] = std::int64_t(sale.isCancelled() ? 1 : 0);
    body["discount"] = sale.bill_discount_percent;
    body["round_off"] = sale.round_off;
    body["grand_total"] = sale.grand_total;
    // A missing invoice number goes out as an empty text, not as null like the other optional
    // fields.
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
    // The day the sale was made, not the day of the upload, so a sale sent days later keeps its
    // date.
    body["invoice_date"] = sale.created_at.toDayText();
    return body;
}

// False covers Unknown too, so it does not prove that the server lacks the sale. A caller deciding
// whether to send again needs the kind from uploadOfflineSale.
QCoro::Task<bool> CommonService::placeOfflineSale(OfflineSaleRecord sale) {
    auto upload = uploadOfflineSale(std::move(sale));
    const UploadAnswer answer = co_await std::move(upload);
    co_return answer.accepted();
}

QCoro::Task<UploadAnswer> CommonService::uploadOfflineSale(OfflineSaleRecord sale) {
    using Kind = UploadAnswer::Kind;
    try {
        auto task = call(QStringLiteral("place-offline-kalvory"), offlineSaleBody(sale));
        const ApiResult result = co_await std::move(task);
        const QString said = serverMessage(result);
        // Asked before the 4xx tests below, since 401 lies in their range and would otherwise be
        // reported as an ordinary refusal.
        if (result.signInRefused()) {
            qCWarning(lcNet).noquote() << QStringLiteral("Offline sale API refused the sign-in: ") + said;
            co_return UploadAnswer{Kind::SignInRefused, said, !said.isEmpty(), false};
        }
        if (result.failed()) {
            qCWarning(lcNet).noquote() << QStringLiteral("placeOfflineSale : no usable answer: ") +
                                              result.failureReason;
            // An answer of 4xx that could not be read is still a refusal.
            const bool refused = result.neverSent || (result.httpStatus >= 400 && result.httpStatus < 500);
            co_return UploadAnswer{refused ? Kind::Refused : Kind::Unknown, result.failureReason, false,
                                   result.neverSent};
        }
        // Null when the answer is valid JSON but no object, such as a list; `status` is then null
        // too, and the HTTP status decides below.
        const auto* envelope = result.body->if_object();
        const auto* status = envelope ? envelope->if_contains("status") : nullptr;
        if (status && status->is_bool() && status->get_bool()) {
            co_return UploadAnswer{Kind::Accepted, said, !said.isEmpty(), false};
        }
        qCDebug(lcNet).noquote() << QStringLiteral("Offline sale API failed: ") +
                                        QString::fromStdString(loggableJson(*result.body));
        // A bool here can only be false, and that is a refusal whatever the HTTP status. Without a
        // bool, 422 counts as refused, but 200 or 500 stays unknown, since the server may hold the
        // sale.
        const bool refused = (status && status->is_bool()) || (result.httpStatus >= 400 && result.httpStatus < 500);
        co_return UploadAnswer{refused ? Kind::Refused : Kind::Unknown, said, !said.isEmpty(), false};
    } catch (const std::exception& e) {
        qCWarning(lcNet).noquote() << QStringLiteral("placeOfflineSale : ") + QString::fromUtf8(e.what());
    }
    // Reached only after an exception. The default kind is Unknown, which fits, as the throw may
    // have come after the request was sent.
    co_return UploadAnswer{};
}

} // namespace kalvory
