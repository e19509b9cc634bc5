#pragma once

#include "domain/records/Company.h"
#include "domain/records/Ledger.h"
#include "domain/records/Product.h"
#include "net/ApiService.h"

#include <boost/json/array.hpp>
#include <boost/json/monotonic_resource.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

struct OfflineSaleRecord; // domain/records/OfflineSaleRecord.h (kept out of moc's way)

// One page of the catalogue download.
struct ProductPage {
    std::vector<std::shared_ptr<const Product>> products;
    std::optional<std::string> nextPageUrl; // none on the last page
};

// The same page with its products still as the server's JSON list, for a caller that decodes them
// elsewhere (the product sync decodes and stores a page on a worker while the next one downloads).
// Only the page's shape is checked here; each element is read as a Product by whoever takes it.
struct ProductPageJson {
    boost::json::array products;
    std::optional<std::string> nextPageUrl; // none on the last page
    // The number of pages the server says the catalogue has ("last_page"), when it says so with a
    // whole number of at least 1.
    std::optional<std::int64_t> lastPage;
};

// A product page read from its raw answer into an arena of its own, which goes in one step when
// the page is dropped (a page is thousands of nodes; freeing them one by one cost as much as
// building them). `products` points into the tree and is set only when the server gave the page;
// otherwise `result` is what it answered instead.
struct ProductPageAnswer {
    // Whether the answer is a product page; when not, `result` is the answer (a refusal, a failed
    // call), for payload() to report.
    bool isPage = false;
    std::unique_ptr<boost::json::monotonic_resource> arena; // first: it outlives the tree
    ApiResult result;
    std::vector<Product> products;
    // Why the page's products could not be read: raised only when the page is wanted, so a page
    // after the last one, asked for ahead, fails nothing whatever it holds.
    std::exception_ptr productsRefused;
    std::optional<std::string> nextPageUrl;
    std::optional<std::int64_t> lastPage;
};

// How the server took one uploaded sale.
struct UploadAnswer {
    enum class Kind {
        Accepted,      // "status" true: the server holds it
        Refused,       // certainly not taken: "status" false, a 4xx answer, or no connection at all
        Unknown,       // it may hold it: no answer in time, a broken answer, a 5xx
        SignInRefused, // HTTP 401: the sign-in must be renewed (not taken either)
    };
    Kind kind = Kind::Unknown;
    // What the server said, or else why there is no usable answer ("" when nothing is known).
    QString said;
    bool fromServer = false; // `said` is the server's own words
    bool neverSent = false;  // no connection was made: this attempt reached no server

    bool accepted() const { return kind == Kind::Accepted; }
};

// The master-data calls. Each one either gives its data or throws: SignInRefusedError when the
// server no longer accepts the sign-in (HTTP 401), ServerCallError when the call failed or the
// server refused it otherwise (the server's message is then shown in the red notice first),
// JsonKindError when a record in the answer has a value of the wrong kind.
class CommonService final : public ApiService {
    Q_OBJECT
public:
    using ApiService::ApiService;

    QCoro::Task<boost::json::array> getUserTypes();
    QCoro::Task<std::vector<Ledger>> getLedgers();
    QCoro::Task<ProductPage> getProductsPaginated(int page);
    QCoro::Task<ProductPageJson> getProductPageJson(int page);
    // A product page's answer as it arrived, to be read by readProductPage (on a worker).
    QCoro::Task<RawAnswer> fetchProductPage(int page, std::shared_ptr<CallAbort> abort = {});
    // Reads a fetched page; safe on any thread, as it shows nothing. Throws ServerCallError for a
    // page of the wrong shape. An answer that is not a page (a refusal, a failed call) comes back
    // with `isPage` false: the caller hands its `result` to payload() on the window's thread,
    // which says so and throws.
    // `reuse` may hold the products of a page read before: they are filled again rather than made
    // anew, which spares most of the allocator's work (take them back from the answer when done).
    static ProductPageAnswer readProductPage(const RawAnswer& raw, std::vector<Product> reuse = {});
    // The same through the whole document's tree: what readProductPage falls back on for any
    // answer that is not a plain page. The two give the same answer for every text.
    static ProductPageAnswer readProductPageTree(const RawAnswer& raw);
    QCoro::Task<std::vector<Ledger>> getPaymentMethods();
    QCoro::Task<Company> getCompany();
    // The text form of the answer's number ("1001"), whether it came as a number or a text.
    QCoro::Task<QString> getInvoiceNumber();

    // Uploads one stored sale ("place-offline-kalvory"). True only when the server's "status" is
    // the JSON bool true; any other answer, and any failure on the way, gives false (and a line in
    // the debug log). Never throws.
    QCoro::Task<bool> placeOfflineSale(OfflineSaleRecord sale);
    // The same upload, saying how the server took it. Never throws.
    QCoro::Task<UploadAnswer> uploadOfflineSale(OfflineSaleRecord sale);
    // The upload request for a stored sale: the server's keys in the server's order, one entry per
    // stored line in every item list and one per stored payment in both payment lists.
    static boost::json::object offlineSaleBody(const OfflineSaleRecord& sale);

    // The payload of a master-data answer, or a throw (see the class comment). `refusedMessage`
    // replaces the server's "msg" in the notice when given.
    const boost::json::value& payload(const ApiResult& result, const QString& endpoint,
                                      const std::optional<QString>& refusedMessage = std::nullopt);

    static const QString& productsEndpoint();

private:
    // The payload when the answer is one payload() accepts, else null. Shows nothing.
    static const boost::json::value* acceptedPayload(const ApiResult& result);

    QCoro::Task<ApiResult> call(QString endpoint, boost::json::object body = {});
};

} // namespace kalvory
