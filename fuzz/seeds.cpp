// Writes the seed corpora of the fuzz targets into <folder>/<target>/, from the demo catalogue
// (seed 42, as the demo server serves it): product pages, the company and payment modes as JSON
// text, receipts of sales of catalogue products as ESC/POS bytes, and the catalogue's prices and
// dates as text.

#include "domain/escpos/EscPosTypes.h"
#include "domain/json/JsonText.h"
#include "domain/records/Company.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"

#include "catalogue/Catalogue.h"

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace kalvory;

namespace {

// Generates sample inputs and writes them out through put, which creates the target's folder,
// replaces a file of the same name and writes in binary so that no byte is translated. main makes
// the product array once and cuts the pages, answers, numbers and receipts from it, so the array
// must hold at least the ten products of the largest page. JSON values become text through text,
// server answers get two selector bytes in front, and receipts are built as sale records and
// printed to bytes. The blocks stand on their own, except that the number and date files share one
// running counter.
void put(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string text(const boost::json::value& v) { return writeJson(v); }

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds <folder>\n";
        return 2;
    }
    const fs::path top = argv[1];
    const boost::json::array products = catalogue::generateCatalogue(30, 42);

    // The same bare array goes to both targets: one reads it as products, the other only as JSON
    // text.
    for (std::size_t n : {1u, 3u, 10u}) {
        boost::json::array page(products.begin(), products.begin() + long(n));
        put(top / "fuzz_product_list", "page-" + std::to_string(n), text(page));
        put(top / "fuzz_json_text", "page-" + std::to_string(n), text(page));
    }
    // Zero gives a page whose inner "data" is an empty list, which the streaming reader must still
    // tell apart from a page without a list.
    for (std::size_t n : {0u, 1u, 4u}) {
        put(top / "fuzz_product_page", "page-" + std::to_string(n),
            text(boost::json::object{
                {"status", true},
                {"data", boost::json::object{{"current_page", 1},
                                             {"data", boost::json::array(products.begin(), products.begin() + long(n))},
                                             {"last_page", 3},
                                             {"next_page_url", "http://127.0.0.1/api/get-offline-products?page=2"}}}}));
    }
    // Valid JSON in an unusual shape: "status" comes after "data", "id" appears twice, "mrp" is an
    // array, the page link is an object and "last_page" a string. 1e-400 is smaller than the
    // smallest double above zero. The two raw literals join into one text.
    put(top / "fuzz_product_page", "awkward",
        R"({"data":{"next_page_url":{"a":1},"data":[{"id":1,"id":2,"mrp":[1,{"b":null}],"name":"\u00e9\"",)"
        R"("stock":1e-400,"item_units":[{"unit":{"id":3}}],"AdditionalImageUrl":["x"]}],"last_page":"2"},"status":true})");
    put(top / "fuzz_json_text", "company", text(catalogue::generateCompany()));
    put(top / "fuzz_json_text", "payment-methods", text(catalogue::generatePaymentMethods()));
    put(top / "fuzz_json_text", "parties", text(catalogue::generateCreditParties(42, 4)));
    put(top / "fuzz_json_text", "envelope",
        R"({"status":true,"msg":"Login successful","data":{"id":1,"token":"t","user_types":["Batch"]}})");

    // Server answers: byte 0 picks the status (0: 200, 8: 422, 11: 500, 5: 401), byte 1 the
    // Content-Type (1: JSON in UTF-8, 4: an HTML page, 6: none).
    const auto answer = [&](const std::string& name, char status, char type, const std::string& body) {
        // The braces matter: they make a string of exactly these two characters, a zero byte
        // included. With parentheses, status would be taken as a repeat count, and status 0 would
        // leave no prefix at all.
        put(top / "fuzz_api_answer", name, std::string{status, type} + body);
    };
    answer("products", 0, 1,
           text(boost::json::object{{"status", true},
                                    {"data", boost::json::array(products.begin(), products.begin() + 3)},
                                    {"next_page_url", nullptr}}));
    answer("parties", 0, 0,
           text(boost::json::object{{"status", true}, {"data", catalogue::generateCreditParties(42, 3)}}));
    answer("modes", 0, 1, text(boost::json::object{{"status", true}, {"data", catalogue::generatePaymentMethods()}}));
    answer("company", 0, 1, text(boost::json::object{{"status", true}, {"data", catalogue::generateCompany()}}));
    // The keys customer_name and customer_phone are ones that isPersonalKey in fuzz_api_answer.cpp
    // matches, so mutations of this seed start close to the masking check.
    answer("refused", 0, 1,
           R"({"status":false,"msg":"Invoice 1001 exists","data":{"customer_name":"Meera","customer_phone":"98450"}})");
    answer("errors", 8, 1, R"({"errors":[{"code":"E1","message":"bad"},{"code":null,"message":null}]})");
    answer("message", 5, 1, R"({"message":"Unauthenticated."})");
    answer("html", 11, 4, "<!DOCTYPE html><html><body>Bad gateway</body></html>");
    answer("text", 11, 1, "\"down for maintenance\"");
    // The body opens with the three bytes of a UTF-8 byte order mark, followed by an array holding
    // one string with a two-byte character.
    answer("bom", 0, 6, "\xEF\xBB\xBF[\"caf\xC3\xA9\"]");

    // Prices, quantities and dates as the catalogue and the counter write them.
    int i = 0;
    // The limit on i is tested only after a product's keys are done. With all three fields
    // present, 13 products give 39 files and the loop goes on; the 14th brings i to 42 and ends
    // it, so the last file is number-41 and the dates start at text-42.
    for (const auto& value : products) {
        const auto& product = value.as_object();
        for (const char* key : {"mrp", "standard_disc_percentage", "margin"}) {
            if (const auto* field = product.if_contains(key)) {
                // A string field is written as its bare characters, without the quotes and escapes
                // that text would add; any other kind is written as JSON.
                put(top / "fuzz_date_number", "number-" + std::to_string(i++),
                    field->is_string() ? std::string(field->get_string()) : text(*field));
            }
        }
        if (i > 40) {
            break;
        }
    }
    for (const char* date : {"2024-03-01", "2024-03-01T10:20:30.123", "2024-03-01 10:20:30.123456", "20240301T102030",
                             "2024-03-01T10:20:30Z", "2024-03-01T10:20+05:30", "1e3", " -0.5 "}) {
        put(top / "fuzz_date_number", "text-" + std::to_string(i++), date);
    }

    // Receipts of small sales of catalogue products.
    const Company company = Company::fromJson(catalogue::generateCompany());
    // Sale s has s + 1 lines and takes products s to 2s, so the last sale (s = 3) uses products 3
    // to 6. Even sales are invoices numbered 1001 and 1003, odd ones are orders numbered 1 and 3.
    for (int s = 0; s < 4; ++s) {
        OfflineSaleRecord sale;
        sale.id = s + 1;
        sale.document_type = s % 2 ? OfflineSaleRecord::kOrder : OfflineSaleRecord::kInvoice;
        if (s % 2) {
            sale.order_number = s;
        } else {
            sale.invoice_number = std::to_string(1001 + s);
        }
        sale.customer_name = "Meera Iyer";
        for (int k = 0; k <= s; ++k) {
            const auto& product = products[std::size_t(k + s)].as_object();
            OfflineSaleItemRecord item;
            item.cart_line_id = std::to_string(k);
            item.item_name = std::string(product.at("name").as_string());
            item.quantity = k + 1;
            // Price and quantity both grow with k, so the line values are 10.5, 42, 94.5 and 168,
            // and the four lines of the last sale add 315 to its grand total.
            item.price_inc = 10.5 * (k + 1);
            item.gross_value = item.price_inc * item.quantity;
            // Taxable value and total both equal the gross value, so these lines carry neither tax
            // nor discount in their sums.
            item.taxable_value = item.gross_value;
            item.total = item.gross_value;
            sale.grand_total += item.total;
            sale.items.push_back(item);
        }
        const escpos::Bytes bytes = PrintGenerator::generate(company, toReceiptSale(sale));
        put(top / "fuzz_escpos_reader", "receipt-" + std::to_string(s), std::string(bytes.begin(), bytes.end()));
        // fuzz_stored_sale draws its fields from raw bytes through FuzzedDataProvider, so the
        // receipt serves here only as varied input, not as a stored form of the sale. At most the
        // first 600 bytes are kept.
        put(top / "fuzz_stored_sale", "bytes-" + std::to_string(s),
            std::string(bytes.begin(), bytes.begin() + long(std::min<std::size_t>(bytes.size(), 600))));
    }
    return 0;
}
