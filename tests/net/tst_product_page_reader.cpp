// The product page as the catalogue download reads it: straight from the text into products, and
// through the document's tree when the text is anything but a plain page. For every answer the
// two must give the same products, byte for byte in the cache's record form, or the same refusal;
// and the plain pages must really be read the fast way, or the comparison proves nothing.

#include "domain/json/JsonText.h"
#include "domain/json/RecordStream.h"
#include "domain/records/ProductCodec.h"
#include "net/ApiAnswer.h"
#include "net/CommonService.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"
#include "support/RunTask.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kalvory;
using kalvory::testing::runTask;

namespace {

// One reading of an answer, reduced to two values that can be compared. The bytes stay empty
// unless the products were accepted, and then the summary carries their count.
struct Outcome {
    QString summary;  // what the page gave, or how it was refused, in words
    QByteArray bytes; // the products in the cache's record form
};

// Tree is the reference that the other two are measured against. Both fast kinds call the same
// function and differ only in whether it is given old products to fill.
enum class Reader {
    Tree,
    Fast,
    FastReusing, // the fast one, filling again the products of a fuller page read before
};

RawAnswer answer(QByteArray body, int status = 200, QByteArray contentType = "application/json");
QByteArray page(const QByteArray& products, const QByteArray& links = R"("last_page":3,"next_page_url":"http://e/2")");
// Without extern this would define an empty constant instead of announcing the one below.
extern const QByteArray kFull;

// What the download gets from an answer, by the fast reader (with its fall-back) or the tree's.
Outcome outcomeOf(const RawAnswer& raw, Reader reader) {
    // Every way a reading can end becomes words in the summary: "not a page", "page" with a
    // product count, "page, products refused", or "threw". A refusal can thus be compared between
    // readers just like a success.
    Outcome out;
    try {
        std::vector<Product> reuse;
        if (reader == Reader::FastReusing) {
            // Every field set, and more products with longer lists than most rows have.
            reuse = CommonService::readProductPage(answer(page(kFull + "," + kFull + "," + kFull))).products;
            if (reuse.size() != 3) {
                // The catch at the end turns this into a "threw" summary, which doesn't match the
                // tree's, so a broken set-up fails the row and can't pass unnoticed.
                throw std::logic_error("the page to reuse was not read");
            }
        }
        // From here to the end of the try block the name means this result and hides the function
        // answer() used above. For Reader::Fast the list passed on is empty.
        const ProductPageAnswer answer = reader == Reader::Tree ? CommonService::readProductPageTree(raw)
                                                                : CommonService::readProductPage(raw, std::move(reuse));
        if (!answer.isPage) {
            const ApiResult& result = answer.result;
            // The last two texts go in through a single arg call, which fills both places in one
            // pass. With chained calls, a "%3" inside the failure text would be taken for a place
            // to fill.
            out.summary = QStringLiteral("not a page: HTTP %1, failure '%2', body %3")
                              .arg(result.httpStatus)
                              .arg(result.failureReason, result.body ? QString::fromStdString(writeJson(*result.body))
                                                                     : QStringLiteral("none"));
            return out;
        }
        out.summary = QStringLiteral("page");
        // The page can be sound while its products are not. The reader then keeps the exception
        // instead of throwing it, and rethrowing it here is the way to get at its message.
        if (answer.productsRefused) {
            try {
                std::rethrow_exception(answer.productsRefused);
            } catch (const std::exception& e) {
                out.summary += QStringLiteral(", products refused: ") + QString::fromUtf8(e.what());
            }
        } else {
            std::string records;
            for (const Product& product : answer.products) {
                productcodec::append(records, product);
                // Marks where each record ends, so that the boundaries between products are part
                // of the comparison.
                records += '|';
            }
            out.bytes = QByteArray::fromStdString(records);
            out.summary += QStringLiteral(", %1 products").arg(answer.products.size());
        }
        // The links are reported even when the products were refused, so the readers must agree on
        // them there too. Both texts are filled in one pass, which leaves percent signs in a URL
        // alone.
        out.summary +=
            QStringLiteral(", next %1, last %2")
                .arg(answer.nextPageUrl ? QString::fromStdString(*answer.nextPageUrl) : QStringLiteral("none"),
                     answer.lastPage ? QString::number(*answer.lastPage) : QStringLiteral("none"));
    } catch (const std::exception& e) {
        out.summary = QStringLiteral("threw: ") + QString::fromUtf8(e.what());
    }
    return out;
}

// Whether the fast reader took the answer itself, without falling back.
bool streamed(const RawAnswer& raw) {
    // The checks up to the return mirror what the fast path requires: no failure, status 200, text
    // that can be turned into UTF-8, a page the streaming reader accepts, and a status of true.
    if (raw.failure || raw.statusCode != 200) {
        return false;
    }
    // The streaming reader is given a view into this text, which must stay alive while the page is
    // in use.
    const std::optional<QByteArray> text = utf8Text(raw.contentType, raw.bytes);
    if (!text) {
        return false;
    }
    const auto page = json::readStreamedPage<Product>(std::string_view(text->constData(), std::size_t(text->size())));
    // The kind is tested first because get_bool doesn't check it: a status of "true" as text must
    // yield false here, not be read as a boolean.
    return page && page->parts.status && page->parts.status->is_bool() && page->parts.status->get_bool();
}

// The failure is left unset, so this always stands for an answer that did arrive, whatever its
// HTTP status.
RawAnswer answer(QByteArray body, int status, QByteArray contentType) {
    RawAnswer raw;
    raw.statusCode = status;
    raw.contentType = std::move(contentType);
    raw.bytes = std::move(body);
    return raw;
}

// A page of the given products (JSON text of the list's elements), as the ERP wraps it.
QByteArray page(const QByteArray& products, const QByteArray& links) {
    // The pieces are pasted in unchecked, which lets rows pass broken products on purpose. An
    // empty list of products is fine and gives "data":[], but empty links would leave a stray
    // comma and spoil the page.
    return R"({"status":true,"msg":"ok","data":{"current_page":1,"data":[)" + products + "]," + links + "}}";
}

// A small valid product. AdditionalImageUrl is there because a product without it is refused; the
// other keys may be missing.
const QByteArray kPlain = R"({"id":7,"item_code":"TEA-1","name":"Tea","AdditionalImageUrl":[]})";

// Every kind of field, nested records and lists of them, in the server's usual form.
extern const QByteArray kFull;
// Besides plain values it holds numbers sent as text, timestamps with different fractions, and one
// business_key that is a UUID beside one that is not. It also supplies the old products for
// Reader::FastReusing, so a field left out here is not tested for leftovers.
const QByteArray kFull =
    R"({"id":11,"item_code":"RICE-5","name":"Basmati 5 kg","mrp":640.5,"hsn_code":"1006","gst":5,"cess":0,)"
    R"("stock_group_id":3,"barcode":"8901234567890","internal_barcode":null,"description":"Aged",)"
    R"("stock":12.25,"ImageUrl":null,"margin":"10","landing_cost":512.0,"method_of_calculation":"MRP",)"
    R"("default_unit_id":2,"item_units":[{"id":1,"stock_item_id":11,"unit_id":2,)"
    R"("business_key":"0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b","unit_qty":"1","unit_selling_price":"600.00",)"
    R"("is_base_unit":1,"created_at":"2024-03-01T10:20:30.000000Z","updated_at":"2024-03-01T10:20:30.123400Z",)"
    R"("unit":{"id":2,"name":"Bag"}}],"stock_group":{"id":3,"name":"Grains","business_key":"not-a-uuid"},)"
    R"("item_gsts":[],"stock_item_price_slabs":[{"id":4,"selling_price":"620.00","price_slab":{"id":1,"name":"Retail"}}],)"
    R"("standard_disc_percentage":"2","individual_multiplier":1,"AdditionalImageUrl":["a.png","b.png"],)"
    R"("stock_item_focs":null,"batches":[{"id":9,"name":"B-9","mrp":"650","status":1}],"stock_item_racks":[]})";

// Opens and closes the given number of lists, one inside the other: a depth of 2 gives [[]].
QByteArray deepList(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// A name long enough, with escapes spread through it, that the parser hands it over in pieces.
QByteArray longEscapedName() {
    QByteArray name;
    for (int i = 0; i < 3000; ++i) {
        // The raw string keeps the backslashes, so the parser meets real JSON escapes. Each pass
        // adds 26 bytes, about 78,000 in all.
        name += R"(chai \"masala\" \u20b9 \\ )";
    }
    return R"({"id":1,"name":")" + name + R"(","AdditionalImageUrl":[]})";
}

// The table of answers; defined after the class, whose reading by moc its texts would upset.
void addPageRows();

} // namespace

// Both tests end in compare(): one feeds it hand-written answers from a table, the other pages
// fetched over HTTP. The storage is needed only by the second, whose client is built on it.
class TestProductPageReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Must stay below m_dir, so that the store is closed down before its directory is deleted.
    std::unique_ptr<LocalStorageService> m_storage;

    // Reads the same answer three times, by the tree and by both fast kinds. A failed check
    // returns only from this helper, not from the test that called it: the test is marked as
    // failed, but the loop in demoCataloguePages goes on to the next page.
    void compare(const RawAnswer& raw, bool expectStreamed, const QString& expect) {
        const Outcome tree = outcomeOf(raw, Reader::Tree);
        for (const Reader reader : {Reader::Fast, Reader::FastReusing}) {
            const Outcome fast = outcomeOf(raw, reader);
            QCOMPARE(fast.summary, tree.summary);
            QVERIFY2(fast.bytes == tree.bytes, reader == Reader::Fast
                                                   ? "the products differ in the cache's record form"
                                                   : "products filled again differ in the cache's record form");
        }
        // Looking at the tree's summary is enough, as the loop has shown the others to be equal.
        // An empty expectation matches any summary, and then only the agreement of the readers
        // counts.
        QVERIFY2(tree.summary.contains(expect), qPrintable(tree.summary));
        QCOMPARE(streamed(raw), expectStreamed);
    }

private Q_SLOTS:
    void initTestCase() {
        m_storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                          std::make_unique<MemoryTokenVault>());
        m_storage->open();
    }

    void sameAsTheTreeReader_data() { addPageRows(); }

    void sameAsTheTreeReader() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, streamed);
        QFETCH(QString, expect);
        // Here the name streamed is the fetched column and hides the function; compare() calls the
        // function itself.
        compare(answer(body, status, contentType), streamed, expect);
    }

    // The demo catalogue's own pages, fetched from the demo ERP by the real client.
    void demoCataloguePages() {
        // 130 products in pages of 50 make three pages of 50, 50 and 30, which is what the loop
        // below expects.
        test::DemoErpFixture erp({.products = 130, .pageSize = 50, .seed = 7});
        CommonService api(*m_storage, erp.baseUrl());
        auto login =
            api.postData(QStringLiteral("login"), {{"email", "cashier@kalvory.demo"}, {"password", "cashier123"}});
        const ApiResult signedIn = runTask(std::move(login));
        QVERIFY(!signedIn.failed());
        api.updateHeader(QString::fromStdString(std::string(signedIn.body->at("data").at("token").as_string())));
        for (int number = 1; number <= 3; ++number) {
            auto fetch = api.fetchProductPage(number);
            // Each page is fetched once and kept as raw bytes, so all readings work on the same
            // answer.
            const RawAnswer raw = runTask(std::move(fetch));
            QVERIFY(!raw.failure);
            compare(raw, true, number < 3 ? QStringLiteral("page, 50 products") : QStringLiteral("page, 30 products"));
        }
    }
};

QTEST_GUILESS_MAIN(TestProductPageReader)
#include "tst_product_page_reader.moc"

namespace {

// Reopening the unnamed namespace continues the earlier one in the same source file, so this
// defines the function declared before the class.
void addPageRows() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    // True when the streaming reader must manage without falling back. The last column, "expect",
    // is a piece of the summary and not the whole of it.
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("expect");
    const QByteArray json = "application/json";

    // Plain pages, however awkward: read the fast way, to the same products.
    QTest::newRow("every kind of field, nested")
        << page(kFull + "," + kPlain) << 200 << json << true << "page, 2 products, next http://e/2, last 3";
    // Includes a pair of surrogate escapes that make up one character, a zero character at the
    // start of a text, which must not end it, and unescaped characters beside escaped ones.
    QTest::newRow("escapes and unicode")
        << page(R"({"id":1,"name":"Chai \"Masala\" \\ \/ \b\f\n\r\t \u0041\u00e9\u20b9 \ud83d\ude00 ☕ é",)"
                R"("item_code":"\u0000x","AdditionalImageUrl":["\u00e9\n"]})")
        << 200 << json << true << "page, 1 products";
    QTest::newRow("a long text in pieces") << page(longEscapedName()) << 200 << json << true << "page, 1 products";
    // For the reusing reader, each null has to clear what the earlier, fuller product left in that
    // field.
    QTest::newRow("nulls everywhere")
        << page(R"({"id":null,"item_code":null,"name":null,"mrp":null,"stock":null,"item_units":null,)"
                R"("stock_group":null,"batches":null,"AdditionalImageUrl":[],"description":null})")
        << 200 << json << true << "page, 1 products";
    // The counterpart for missing keys: a field that is never mentioned must not keep its value
    // from the product filled before.
    QTest::newRow("nothing but the required key")
        << page(R"({"AdditionalImageUrl":[]})") << 200 << json << true << "page, 1 products";
    // Some ignored values contain names that matter elsewhere, such as a "data" inside "extra" and
    // a textual "id" inside "zz". They must be skipped whole and not taken for the page's or the
    // product's own keys.
    QTest::newRow("keys nobody reads, anywhere")
        << QByteArray(
               R"({"extra":{"a":[1,{"data":null}]},"status":true,"data":{"x":[[],{}],"data":[)"
               R"({"zz":{"id":"no"},"id":3,"item_units":[{"id":1,"odd":[1,2,{"q":"r"}]}],"AdditionalImageUrl":[],)"
               R"("stock_group":{"name":"G","deep":{"deeper":[null]}},"yy":"text"}],"next_page_url":null},"t":1})")
        << 200 << json << true << "page, 1 products, next none, last none";
    // The status comes last, so the products are read before it is known whether the answer is a
    // success at all.
    QTest::newRow("keys in another order")
        << QByteArray(R"({"data":{"next_page_url":"u","data":[{"AdditionalImageUrl":["x"],"name":"N","id":5,)"
                      R"("stock_group":{"name":"G","id":1},"item_code":"C"}],"last_page":2},"status":true})")
        << 200 << json << true << "page, 1 products, next u, last 2";
    // Covers the largest and smallest 64-bit whole numbers, the largest double and the smallest
    // above zero, and a negative zero. 1e-400 is too small for a double but does not spoil the
    // page, whereas 1e400 in a later row does.
    QTest::newRow("numbers at the edges")
        << page(R"({"id":9223372036854775807,"gst":-9223372036854775808,"stock":1.7976931348623157e308,)"
                R"("landing_cost":5e-324,"AdditionalImageUrl":[]},{"id":0,"stock":-0.0,"landing_cost":1e-400,)"
                R"("AdditionalImageUrl":[]},{"stock":12,"landing_cost":18446744073709551615,"AdditionalImageUrl":[]},)"
                R"({"stock":0.30000000000000004,"landing_cost":123456789.12345679,"AdditionalImageUrl":[]},)"
                R"({"stock":1E2,"landing_cost":-2.5e-3,"AdditionalImageUrl":[]})")
        << 200 << json << true << "page, 5 products";
    // A key repeated inside such a free value, as in {"a":1,"a":2}, doesn't send the page to the
    // tree reader, unlike one repeated in a product. Both readers must still end up with the same
    // value.
    QTest::newRow("any value where any is taken")
        << page(R"({"mrp":"12.50","AdditionalImageUrl":[]},{"mrp":{"a":1,"a":2,"b":[1.5,null]},)"
                R"("AdditionalImageUrl":[]},{"mrp":[1,"x",null,true],"AdditionalImageUrl":[]},)"
                R"({"mrp":18446744073709551615,"AdditionalImageUrl":[]},{"mrp":false,"AdditionalImageUrl":[]},)"
                R"({"mrp":0.1,"AdditionalImageUrl":[]})")
        << 200 << json << true << "page, 6 products";
    // A link that is not text is kept as its JSON text, {"u":[1]}, while a page count given as
    // text is dropped.
    QTest::newRow("a next page that is no text") << page(kPlain, R"("next_page_url":{"u":[1]},"last_page":"3")") << 200
                                                 << json << true << R"(next {"u":[1]}, last none)";
    QTest::newRow("page counts that are none")
        << page(kPlain, R"("next_page_url":5,"last_page":0)") << 200 << json << true << "next 5, last none";
    // The count is 2^64 - 1, too large for a signed 64-bit number, and is cut down to the largest
    // one, 9223372036854775807.
    QTest::newRow("a page count beyond any") << page(kPlain, R"("last_page":18446744073709551615)") << 200 << json
                                             << true << "next none, last 9223372036854775807";
    QTest::newRow("no products") << page("") << 200 << json << true << "page, 0 products";
    // The byte E9 is "é" in Latin-1 but is malformed on its own in UTF-8, so the charset in the
    // content type must be applied before parsing. It stands outside the raw strings because
    // escapes are not processed in them.
    QTest::newRow("Latin-1") << page(R"({"name":"caf)" + QByteArray("\xe9") + R"(","AdditionalImageUrl":[]})") << 200
                             << QByteArray("application/json; charset=ISO-8859-1") << true << "page, 1 products";
    // The text starts with the three bytes of the UTF-8 mark and ends with a line break; neither
    // counts as foreign text. It has no links, so both are reported as none.
    QTest::newRow("byte order mark and spaces")
        << QByteArray("\xEF\xBB\xBF { \"status\" : true ,\n \"data\" : { \"data\" : [ ") + kPlain + " ] } }\n"
        << 200 << json << true << "page, 1 products";

    // Anything else: left to the tree reader, which gives its own answer.
    QTest::newRow("a key given twice in a product")
        << page(R"({"id":1,"id":2,"AdditionalImageUrl":[]})") << 200 << json << false << "page, 1 products";
    QTest::newRow("a key given twice in a nested record")
        << page(R"({"stock_group":{"id":1,"id":2},"AdditionalImageUrl":[]})") << 200 << json << false << "page";
    // Nothing is expected of the summary here: whatever the tree makes of the two statuses, the
    // fast reader has to give the same.
    QTest::newRow("status given twice") << QByteArray(R"({"status":false,"status":true,"data":{"data":[]}})") << 200
                                        << json << false << "";
    QTest::newRow("the products given twice")
        << QByteArray(R"({"status":true,"data":{"data":[],"data":[)" + kPlain + "]}}") << 200 << json << false
        << "page";
    QTest::newRow("an id as text") << page(R"({"id":"7","AdditionalImageUrl":[]})") << 200 << json << false
                                   << "products refused: ";
    // One bad product refuses the whole list, even though the first was fine and had already been
    // read.
    QTest::newRow("a name as a number, second product")
        << page(kPlain + R"(,{"name":5,"AdditionalImageUrl":[]})") << 200 << json << false << "products refused: ";
    QTest::newRow("the required key missing") << page(R"({"id":1})") << 200 << json << false << "products refused: ";
    QTest::newRow("a number among the image texts")
        << page(R"({"AdditionalImageUrl":["a",1]})") << 200 << json << false << "products refused: ";
    QTest::newRow("nested list as an object")
        << page(R"({"item_units":{},"AdditionalImageUrl":[]})") << 200 << json << false << "products refused: ";
    QTest::newRow("nested record as a list")
        << page(R"({"stock_group":[],"AdditionalImageUrl":[]})") << 200 << json << false << "products refused: ";
    QTest::newRow("nested record as a number")
        << page(R"({"stock_group":4,"AdditionalImageUrl":[]})") << 200 << json << false << "products refused: ";
    QTest::newRow("a wrong kind deep inside") << page(R"({"item_units":[{"unit":{"id":"x"}}],"AdditionalImageUrl":[]})")
                                              << 200 << json << false << "products refused: ";
    QTest::newRow("a product that is no object") << page(kPlain + ",5") << 200 << json << false << "products refused: ";
    // 2^64 - 1 does not fit the signed 64-bit id, though the same number is accepted for
    // landing_cost in "numbers at the edges".
    QTest::newRow("an id beyond the whole numbers") << page(R"({"id":18446744073709551615,"AdditionalImageUrl":[]})")
                                                    << 200 << json << false << "products refused: ";
    QTest::newRow("an id with a fraction")
        << page(R"({"id":1.5,"AdditionalImageUrl":[]})") << 200 << json << false << "products refused: ";
    // From here to "a page without products" the reader throws instead of returning an answer,
    // because the page itself has the wrong shape and not just a product in it.
    QTest::newRow("products that are no list") << QByteArray(R"({"status":true,"data":{"data":{"a":1}}})") << 200
                                               << json << false << "threw: The server's products are not a list.";
    QTest::newRow("a page that is no object") << QByteArray(R"({"status":true,"data":[)" + kPlain + "]}") << 200 << json
                                              << false << "threw: The server's product page is not an object.";
    QTest::newRow("a page without products") << QByteArray(R"({"status":true,"data":{"next_page_url":null}})") << 200
                                             << json << false << "threw: The server's product page has no products.";
    QTest::newRow("no data") << QByteArray(R"({"status":true})") << 200 << json << false << "not a page";
    // The number is more than a double can hold, and that fails the parsing of the whole text. The
    // result is therefore "not a page" and not "products refused".
    QTest::newRow("a number beyond the doubles")
        << page(R"({"stock":1e400,"AdditionalImageUrl":[]})") << 200 << json << false << "not a page";
    // The cut falls inside the product, after a status of true has already gone by; a good start
    // must not be enough.
    QTest::newRow("cut short") << page(kFull).left(700) << 200 << json << false << "not a page";
    // The fault shows only after a complete page has been read, so the reader has to look past the
    // closing brace.
    QTest::newRow("text after the page") << page(kPlain) + " x" << 200 << json << false << "not a page";
    // FF and FE never occur in valid UTF-8, and no charset is named that would give them another
    // meaning.
    QTest::newRow("malformed UTF-8") << page(R"({"name":")" + QByteArray("\xff\xfe") + R"(","AdditionalImageUrl":[]})")
                                     << 200 << json << false << "not a page";
    // The deep list sits under a key nobody reads, which shows that skipped values count towards
    // the depth limit too.
    QTest::newRow("nested deeper than the reader goes")
        << page(R"({"odd":)" + deepList(70) + R"(,"AdditionalImageUrl":[]})") << 200 << json << false << "not a page";
    QTest::newRow("refused with a message")
        << QByteArray(R"({"status":false,"msg":"Busy","data":{"data":[]}})") << 200 << json << false << "not a page";
    QTest::newRow("status as text") << QByteArray(R"({"status":"true","data":{"data":[]}})") << 200 << json << false
                                    << "not a page";
    QTest::newRow("no status") << QByteArray(R"({"data":{"data":[]}})") << 200 << json << false << "not a page";
    // The body is a perfect page; the HTTP status alone rules it out.
    QTest::newRow("sign-in refused") << page(kPlain) << 401 << json << false << "not a page: HTTP 401";
    // The readers only have to agree on this one, but the fast path must not be counted as having
    // taken it.
    QTest::newRow("server error with a page") << page(kPlain) << 500 << json << false << "";
    QTest::newRow("a list") << QByteArray("[1]") << 200 << json << false << "not a page";
    QTest::newRow("nothing") << QByteArray() << 200 << json << false << "not a page";
    // The bytes are plain ASCII and would parse, but with a charset that can't be resolved the
    // text isn't read at all.
    QTest::newRow("unknown charset") << page(kPlain) << 200 << QByteArray("application/json; charset=x-none") << false
                                     << "not a page";
}

} // namespace
