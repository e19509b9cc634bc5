#pragma once

#include "domain/records/Company.h"
#include "domain/records/Ledger.h"
#include "domain/records/Product.h"
#include "net/ApiService.h"

#include <boost/json/array.hpp>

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

// The master-data calls. Each one either gives its data or throws: ServerCallError when the call
// failed or the server refused it (the server's message is then shown in the red notice first),
// JsonKindError when a record in the answer has a value of the wrong kind.
class CommonService final : public ApiService {
    Q_OBJECT
public:
    using ApiService::ApiService;

    QCoro::Task<boost::json::array> getUserTypes();
    QCoro::Task<std::vector<Ledger>> getLedgers();
    QCoro::Task<ProductPage> getProductsPaginated(int page);
    QCoro::Task<ProductPageJson> getProductPageJson(int page);
    QCoro::Task<std::vector<Ledger>> getPaymentMethods();
    QCoro::Task<Company> getCompany();
    // The text form of the answer's number ("1001"), whether it came as a number or a text.
    QCoro::Task<QString> getInvoiceNumber();

    // Uploads one stored sale ("place-offline-kalvory"). True only when the server's "status" is
    // the JSON bool true; any other answer, and any failure on the way, gives false (and a line in
    // the debug log). Never throws.
    QCoro::Task<bool> placeOfflineSale(OfflineSaleRecord sale);
    // The upload request for a stored sale: the server's keys in the server's order, one entry per
    // stored line in every item list and one per stored payment in both payment lists.
    static boost::json::object offlineSaleBody(const OfflineSaleRecord& sale);

    // The payload of a master-data answer, or a throw (see the class comment). `refusedMessage`
    // replaces the server's "msg" in the notice when given.
    const boost::json::value& payload(const ApiResult& result, const QString& endpoint,
                                      const std::optional<QString>& refusedMessage = std::nullopt);

private:
    QCoro::Task<ApiResult> call(QString endpoint, boost::json::object body = {});
};

} // namespace kalvory
