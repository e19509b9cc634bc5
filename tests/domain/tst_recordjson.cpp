// The records' JSON forms: the kind rules, the all-or-nothing read, round trips, and the record
// families that bend the general rules (ledger, company, user, cart line, cheque).

#include "domain/json/JsonKindError.h"
#include "domain/json/JsonText.h"
#include "domain/json/RecordJson.h"
#include "domain/records/CartProduct.h"
#include "domain/records/Company.h"
#include "domain/records/Ledger.h"
#include "domain/records/PdcCollection.h"
#include "domain/records/Product.h"
#include "domain/records/SelectedBatch.h"
#include "domain/records/User.h"
#include "support/SampleProducts.h"

#include <QtTest>

using namespace kalvory;

namespace {

// Compares are made on QString so that QCOMPARE can print both texts when they differ. The bytes
// are taken as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Not valid JSON text, so it cannot be confused with a value in the table or with anything a
// record writes.
const QString absentMark = QStringLiteral("<absent>");

// Reads `objectText` as the named record and gives back what the record writes.
boost::json::object readAndWrite(const QString& record, const std::string& objectText) {
    const boost::json::object object = parseJson(objectText).as_object();
    if (record == u"Product") {
        return Product::fromJson(object).toJson();
    }
    if (record == u"Ledger") {
        return Ledger::fromJson(object).toJson();
    }
    if (record == u"Company") {
        return Company::fromJson(object).toJson();
    }
    if (record == u"User") {
        return User::fromJson(object).toJson();
    }
    // Ends the whole run, so a misspelt record name in the table cannot pass as a failed read. It
    // does not return, which is why no return statement follows.
    qFatal("unknown record in the test table");
}

// Gives the object back by value, because the parsed value it is taken from is a temporary that
// ends with this statement.
boost::json::object productObject(const std::string& text) { return parseJson(text).as_object(); }

} // namespace

// Holds no fields, so the tests share no state and can run in any order or alone. A slot ending in
// _data fills the table for the slot of the same name, which then runs once for each row.
class TestRecordJson : public QObject {
    Q_OBJECT

private slots:
    void kindRules_data();
    void kindRules();

    void fullProductWritesBackEveryField();
    void productListReadsInOrder();
    void wrongKindDeepInsideFailsWholeList();
    void offerDropsOtherItem();
    void arenaParsedRecordsOwnTheirValues();

    void textWriterMatchesTreeWriter();
    void ledgerWrittenWithEveryKeyInOrder();
    void companyWithOnlyName();
    void userWithoutUserTypes();

    void cartLineCopyWith();
    void cartLineToJson();
    void chequeToJson_data();
    void chequeToJson();
};

// Each row puts one value under one key of one record and tells what must come of it. The row
// "integer 18", for example, reads {"AdditionalImageUrl":[],"gst":18} as a product and expects 18
// under "gst" in what toJson gives. A new field kind needs rows for the right kind, a wrong kind,
// null and an absent key, since these four are decided separately.
void TestRecordJson::kindRules_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // JSON text of the value; <absent> leaves the key out
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("result"); // what toJson writes under the key (or <absent>);
                                         // for a failing read, the path of the error

    const QString P = QStringLiteral("Product");
    const QString L = QStringLiteral("Ledger");
    const QString C = QStringLiteral("Company");
    const QString U = QStringLiteral("User");
    // Keeps the table to one line per case. The value and result are JSON text, so a text value
    // needs its own quotes inside the C++ literal.
    auto row = [](const char* name, const QString& record, const char* key, const QString& value, bool reads,
                  const QString& result) {
        QTest::newRow(name) << record << QString::fromLatin1(key) << value << reads << result;
    };
    const auto s = [](const char* text) { return QString::fromUtf8(text); };

    // integer: a number without fraction only
    row("integer 18", P, "gst", s("18"), true, s("18"));
    // The parser stores a number with a fraction or an exponent as a double, even a whole one. An
    // integer field goes by that stored kind and not by the numeric value, so 18.0 and 1e1 both
    // fail.
    row("integer 18.0", P, "gst", s("18.0"), false, s("gst"));
    row("integer 1e1", P, "gst", s("1e1"), false, s("gst"));
    row("integer as text", P, "gst", s("\"18\""), false, s("gst"));
    row("integer null", P, "gst", s("null"), true, s("null"));
    // An absent key and a null read alike, and both are written as null. A product thus gains the
    // key when it is written back.
    row("integer absent", P, "gst", absentMark, true, s("null"));
    row("integer negative", P, "stock_group_id", s("-4"), true, s("-4"));
    // One more than the largest int64. The parser still accepts it, as an unsigned number, so the
    // refusal has to come from the field's reader; otherwise the value could wrap to a negative
    // id.
    row("integer beyond int64", P, "id", s("9223372036854775808"), false, s("id"));
    row("integer boolean", P, "cess", s("true"), false, s("cess"));
    // text
    row("text", P, "name", s("\"Neem Soap\""), true, s("\"Neem Soap\""));
    // Empty text and null are different values for an optional text and must not be folded into
    // one.
    row("text empty stays empty", P, "name", s("\"\""), true, s("\"\""));
    row("text null", P, "name", s("null"), true, s("null"));
    row("text absent", P, "barcode", absentMark, true, s("null"));
    // The margin is text that looks like a number. Converting a bare 12.5 would hide a sender that
    // changed the kind, so it is refused.
    row("text given a number", P, "margin", s("12.5"), false, s("margin"));
    row("text given a list", P, "item_code", s("[\"A\"]"), false, s("item_code"));
    // number: with or without fraction; a whole one becomes a double
    row("number 12.5", P, "stock", s("12.5"), true, s("12.5"));
    // Written with a fraction so that the value is a double again on the next read and the text
    // stays the same from then on.
    row("number 12", P, "stock", s("12"), true, s("12.0"));
    row("number as text", P, "stock", s("\"12\""), false, s("stock"));
    row("number null", P, "landing_cost", s("null"), true, s("null"));
    // any: kept as it came
    row("any text", P, "mrp", s("\"45.00\""), true, s("\"45.00\""));
    row("any integer", P, "mrp", s("45"), true, s("45"));
    row("any double", P, "mrp", s("45.5"), true, s("45.5"));
    // The members come back as b, then a: the order is kept as read and not sorted.
    row("any object", P, "mrp", s("{\"b\":1,\"a\":[true]}"), true, s("{\"b\":1,\"a\":[true]}"));
    row("any null", P, "mrp", s("null"), true, s("null"));
    // the required list of texts
    row("image list missing", P, "AdditionalImageUrl", absentMark, false, s("AdditionalImageUrl"));
    // This list differs from the other product lists: null and an absent key both fail, and an
    // empty list is the least a product may carry.
    row("image list null", P, "AdditionalImageUrl", s("null"), false, s("AdditionalImageUrl"));
    row("image list empty", P, "AdditionalImageUrl", s("[]"), true, s("[]"));
    row("image list texts", P, "AdditionalImageUrl", s("[\"a.jpg\",\"b.jpg\"]"), true, s("[\"a.jpg\",\"b.jpg\"]"));
    // Indexes in a path count from 0, so the second element is [1].
    row("image list with a number", P, "AdditionalImageUrl", s("[\"a.jpg\",3]"), false, s("AdditionalImageUrl[1]"));
    row("image list not a list", P, "AdditionalImageUrl", s("\"a.jpg\""), false, s("AdditionalImageUrl"));
    // nested lists and objects: written only when present
    row("list absent", P, "item_units", absentMark, true, absentMark);
    // Null becomes "no list" and the key disappears on writing, while the empty list in the next
    // row stays a list. Code that treats the two alike would lose that difference in stored data.
    row("list null", P, "item_units", s("null"), true, absentMark);
    row("list empty", P, "item_units", s("[]"), true, s("[]"));
    row("list not a list", P, "item_units", s("{}"), false, s("item_units"));
    // The empty object at index 0 is accepted, as its fields may all be absent; the error names
    // the 5 after it.
    row("list element not an object", P, "batches", s("[{},5]"), false, s("batches[1]"));
    // The same key follows another rule here: a batch's mrp must be text, while the product's own
    // mrp takes any kind. The path joins list index and field with a dot.
    row("list element wrong field", P, "batches", s("[{\"mrp\":44}]"), false, s("batches[0].mrp"));
    // Name comes before id in the input, but the record writes its own fixed order. Fields that
    // were not given are added as null, and the unknown "extra" is dropped.
    row("object", P, "stock_group", s("{\"name\":\"Bath\",\"id\":3,\"extra\":1}"), true,
        s("{\"id\":3,\"tenvro_id\":null,\"tv_id_type\":null,\"name\":\"Bath\",\"stock_group_id\":null,"
          "\"business_key\":null,\"created_at\":null,\"updated_at\":null}"));
    row("object null", P, "stock_group", s("null"), true, absentMark);
    row("object not an object", P, "stock_group", s("[]"), false, s("stock_group"));
    row("object wrong field", P, "stock_group", s("{\"tenvro_id\":\"7\"}"), false, s("stock_group.tenvro_id"));
    // ledger: texts with "" for none, due 0 for none, boolean, category always written
    row("ledger email null", L, "email", s("null"), true, s("\"\""));
    // These ledger texts are plain strings without a "none" state, so null and absent both end as
    // empty text, unlike the optional texts of a product.
    row("ledger email absent", L, "email", absentMark, true, s("\"\""));
    row("ledger email number", L, "email", s("5"), false, s("email"));
    row("ledger due absent", L, "due", absentMark, true, s("0"));
    row("ledger due null", L, "due", s("null"), true, s("0"));
    // Due keeps the kind it came with, text or number, and only null or an absent key turn into
    // the integer 0. A reader of due therefore has to handle text as well as numbers.
    row("ledger due text", L, "due", s("\"1250.50\""), true, s("\"1250.50\""));
    row("ledger due double", L, "due", s("1250.5"), true, s("1250.5"));
    row("ledger boolean", L, "no_recent_order", s("true"), true, s("true"));
    // Numbers are not taken as truth values.
    row("ledger boolean as 1", L, "no_recent_order", s("1"), false, s("no_recent_order"));
    // Written as null when there is none, whereas a product leaves out the key of an absent nested
    // object.
    row("ledger category absent", L, "category", absentMark, true, s("null"));
    row("ledger category", L, "category", s("{\"id\":2,\"name\":\"Retail\",\"color_code\":\"#FF0000\"}"), true,
        s("{\"id\":2,\"name\":\"Retail\",\"color_code\":\"#FF0000\"}"));
    row("ledger category field", L, "category", s("{\"id\":2.5}"), false, s("category.id"));
    row("company phone null", C, "phone", s("null"), true, s("\"\""));
    row("company gst number", C, "gst", s("29"), false, s("gst"));
    // Only the list itself is checked. Its elements keep their kinds, so a number and a null pass
    // through next to the text.
    row("user types as they came", U, "user_types", s("[\"Batch\",7,null]"), true, s("[\"Batch\",7,null]"));
    row("user types not a list", U, "user_types", s("\"Batch\""), false, s("user_types"));
    row("user token null", U, "token", s("null"), true, s("null"));
}

// Builds the smallest object that carries the row's value, reads it and writes it again. On
// success the written value is compared as JSON text; on failure the error's path is compared, so
// a row also fails when the read stops for the wrong field.
void TestRecordJson::kindRules() {
    QFETCH(QString, record);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, reads);
    QFETCH(QString, result);

    // Products must carry the image list; the rows about that list put their own value in place.
    std::string object = "{";
    if (record == u"Product" && key != u"AdditionalImageUrl") {
        object += "\"AdditionalImageUrl\":[],";
    }
    if (value != absentMark) {
        object += '"' + key.toStdString() + "\":" + value.toStdString();
    } else if (object.back() == ',') {
        // Removes the comma left after the image list, which would make the text invalid. An
        // absent barcode gives {"AdditionalImageUrl":[]}, and an absent ledger field gives {}.
        object.pop_back();
    }
    object += '}';

    try {
        const boost::json::object written = readAndWrite(record, object);
        QVERIFY2(reads, "the read should have failed");
        // The pointer is null only when the key is not there; a key holding null still gives a
        // pointer. This is what tells an absent key from a null one.
        const auto* found = written.if_contains(key.toStdString());
        if (result == absentMark) {
            QVERIFY2(!found, "the key should not be written");
        } else {
            QVERIFY2(found, "the key should be written");
            QCOMPARE(q(writeJson(*found)), result);
        }
    } catch (const JsonKindError& error) {
        // For a row that should read, the message carries the error text, which names the field
        // that was refused.
        QVERIFY2(!reads, error.what());
        QCOMPARE(q(error.path()), result);
    }
}

// Goes from JSON to record and back in two ways: first by values looked up by name, then by
// comparing the complete text.
void TestRecordJson::fullProductWritesBackEveryField() {
    boost::json::value input = parseJson(test::fullProductJson());
    const Product product = Product::fromJson(input.as_object());

    // A few fields by name, so that a reader that shifted values between fields cannot pass.
    QCOMPARE(product.id, std::optional<std::int64_t>(1001));
    // Held as text, so the trailing zero of 12.50 survives; a number would come back as 12.5.
    QCOMPARE(q(product.margin.value()), QStringLiteral("12.50"));
    QCOMPARE(q(product.standard_disc_percentage.value()), QStringLiteral("2.5"));
    QCOMPARE(product.stock, std::optional<double>(12.5));
    QVERIFY(product.mrp && product.mrp->is_string());
    QCOMPARE(product.item_units->size(), std::size_t(2));
    QCOMPARE(q(product.item_units->at(1).unit->name.value()), QStringLiteral("Box"));
    QVERIFY(product.item_units->at(1).unit->uqc->is_object());
    QCOMPARE(q(product.stock_item_batch_units->at(2).unit_selling_price.value()), QStringLiteral("40.00"));
    QCOMPARE(product.item_gsts->at(1).cess, std::optional<std::int64_t>(1));
    QCOMPARE(q(product.stock_item_categories->at(0).category->stock_category_group->name.value()),
             QStringLiteral("Bath"));
    QCOMPARE(q(product.stock_item_racks->at(0).rack->name.value()), QStringLiteral("A-03"));
    QCOMPARE(product.AdditionalImageUrl.size(), std::size_t(2));

    // Written back, the product is the input object itself (keys, order, values), the offer's
    // "other_item" aside.
    input.as_object()["stock_item_focs"].as_array()[0].as_object().erase("other_item");
    const std::string written = writeJson(product.toJson());
    // Compared as text because two JSON objects count as equal whatever the order of their keys,
    // and the key order matters here.
    QCOMPARE(q(written), q(writeJson(input)));

    // And read again, equal field for field.
    QVERIFY(Product::fromJson(parseJson(written).as_object()) == product);
}

void TestRecordJson::productListReadsInOrder() {
    const std::vector<Product> products = Product::fromListJson(parseJson(test::productListJson()));
    QCOMPARE(products.size(), std::size_t(3));
    QCOMPARE(products[0].id, std::optional<std::int64_t>(1001));
    QCOMPARE(products[1].id, std::optional<std::int64_t>(1002));
    QCOMPARE(products[2].id, std::optional<std::int64_t>(1003));
    QVERIFY(!products[1].item_units.has_value());
    // An integer here, while the first product's mrp is text: the field keeps each product's own
    // kind within one list.
    QVERIFY(products[1].mrp->is_int64());

    // The shared form takes the array itself, where the plain form takes any value and checks that
    // it is a list.
    const auto shared = Product::fromListJsonShared(parseJson(test::productListJson()).as_array());
    QCOMPARE(shared.size(), std::size_t(3));
    // Dereferenced to compare the products; comparing pointers would say nothing about their
    // contents.
    QVERIFY(*shared[2] == products[2]);

    // The list form reads back as the same list, from plain and from shared products alike.
    const std::string written = writeJson(Product::toListJson(products));
    QCOMPARE(q(writeJson(Product::toListJson(shared))), q(written));
    QVERIFY(Product::fromListJson(parseJson(written)) == products);

    // An empty object is not an empty list: the kind of the outermost value is checked too.
    QVERIFY_THROWS_EXCEPTION(JsonKindError, Product::fromListJson(parseJson("{}")));
}

// One bad field at any depth makes the list reader throw, so the caller gets no list at all and
// not the products that were read before it. The path leads from the outermost list down to the
// field.
void TestRecordJson::wrongKindDeepInsideFailsWholeList() {
    boost::json::value list = parseJson(test::productListJson());
    // Replaces the text price in the third batch unit of the third product with a number, which
    // that field refuses. Counted from 0, both indexes are 2.
    list.as_array()[2].as_object()["stock_item_batch_units"].as_array()[2].as_object()["unit_selling_price"] = 40.0;
    try {
        Product::fromListJson(list);
        QFAIL("the list should not read");
    } catch (const JsonKindError& error) {
        QCOMPARE(q(error.path()), QStringLiteral("[2].stock_item_batch_units[2].unit_selling_price"));
        // The message must name the path as well, since a log usually holds only what() and not
        // path().
        QVERIFY(std::string(error.what()).find("[2].stock_item_batch_units[2].unit_selling_price") !=
                std::string::npos);
    }

    // The first ledger is good and the second has its id as text, so the path starts at [1].
    boost::json::value ledgers = parseJson(R"([{"id":1,"name":"Cash"},{"id":"2","name":"Card"}])");
    try {
        Ledger::fromListJson(ledgers);
        QFAIL("the ledger list should not read");
    } catch (const JsonKindError& error) {
        QCOMPARE(q(error.path()), QStringLiteral("[1].id"));
    }
}

// The offer keeps only the id of its free item. Leaving the nested product out of the written form
// does not lose the link, because other_item_id stays.
void TestRecordJson::offerDropsOtherItem() {
    const Product product = Product::fromJson(productObject(test::fullProductJson()));
    const boost::json::object offer = product.stock_item_focs->at(0).toJson();
    QVERIFY(!offer.contains("other_item"));
    QCOMPARE(offer.at("other_item_id").as_int64(), std::int64_t(1002));

    // The free item is not read at all, so even a broken one does not fail the offer.
    boost::json::value input = parseJson(test::fullProductJson());
    input.as_object()["stock_item_focs"].as_array()[0].as_object()["other_item"] = "not a product";
    // Equal to the product read from the unbroken input, so the broken value had no effect on any
    // field.
    QVERIFY(Product::fromJson(input.as_object()) == product);
}

// Boost.JSON values remember the storage they were made with. A value that is merely moved out of
// an arena document would go on pointing into it, so the reader has to copy "any" values to the
// default storage.
void TestRecordJson::arenaParsedRecordsOwnTheirValues() {
    std::vector<Product> products;
    {
        // The inner block ends the document, and its memory with it, before the products are
        // looked at.
        const ArenaJson document(test::productListJson());
        products = Product::fromListJson(document.value());
    }
    // Held values must not live in the arena that is gone now.
    const boost::json::storage_ptr defaultStorage;
    // Compares the storage itself, because reading freed memory may still happen to give the right
    // text. A default storage_ptr stands for the default memory resource.
    QCOMPARE(products[0].mrp->storage().get(), defaultStorage.get());
    // A value held three levels down must be copied just like one directly in the product.
    QCOMPARE(products[0].item_units->at(1).unit->uqc->storage().get(), defaultStorage.get());
    QCOMPARE(q(products[0].mrp->as_string().c_str()), QStringLiteral("45.00"));
    QVERIFY(products == Product::fromListJson(parseJson(test::productListJson())));
}

void TestRecordJson::textWriterMatchesTreeWriter() {
    // The direct text writer and the tree writer must never drift apart: whichever one a caller
    // picks, the stored text is the same.
    const auto expectSame = [](const auto& record) {
        std::string text;
        json::appendRecordJson(text, record);
        QCOMPARE(q(text), q(writeJson(record.toJson())));
    };
    const auto products = Product::fromListJson(parseJson(test::productListJson()));
    for (const Product& product : products) {
        expectSame(product);
    }
    QCOMPARE(q(Product::toListJsonText(products)), q(writeJson(Product::toListJson(products))));
    // The null pointer checks that both writers treat an empty entry in the same way, whatever
    // that way is.
    std::vector<std::shared_ptr<const Product>> shared{std::make_shared<const Product>(products[0]), nullptr};
    QCOMPARE(q(Product::toListJsonText(shared)), q(writeJson(Product::toListJson(shared))));

    expectSame(Ledger::withIdAndName(3, "Cash"));
    // The quotes and the line break have to be escaped, and both writers must escape them alike.
    Ledger withCategory = Ledger::withIdAndName(4, "Card \"Visa\"\n");
    withCategory.due = 12.5;
    withCategory.no_recent_order = false;
    withCategory.category = LedgerCategory{2, "Retail", std::nullopt};
    expectSame(withCategory);
    expectSame(Company{"A", "B", "", "D", "E"});
    // Mixes an optional text that is not set with a list of two kinds.
    expectSame(User{"Anu", std::nullopt, "t", boost::json::array{"Batch", 1}});

    PdcCollection cheque{LocalDateTime{2025, 3, 5, 0, 0, 0, 0}, 100.0, "SBI", ""};
    expectSame(cheque);
    expectSame(PdcCollection{});
    // The amounts are chosen for number formatting: 0.1 + 0.2 needs 17 digits to read back
    // exactly, 1e21 calls for an exponent, and -0.0 has a sign that is easily lost.
    expectSame(CartProduct("l", std::make_shared<const Product>(products[1]), std::nullopt, std::nullopt, 1,
                           std::nullopt, 1.0, 0.1 + 0.2, 3.0, 0.0, 0.0, 1e21, -0.0, 0.0, 5.0));
    expectSame(CartProduct{});
}

// Every key is written even when only two were given, in the record's order, so "id" precedes
// "name" although the input has them the other way round. Adding or moving a field changes this
// text.
void TestRecordJson::ledgerWrittenWithEveryKeyInOrder() {
    const Ledger ledger = Ledger::fromJson(parseJson(R"({"name":"Ravi Stores","id":7})").as_object());
    const std::string written = writeJson(ledger.toJson());
    QCOMPARE(q(written),
             QStringLiteral("{\"id\":7,\"ledger_code\":null,\"name\":\"Ravi Stores\",\"legal_name\":null,"
                            "\"email\":\"\",\"mobile_no\":\"\",\"address\":\"\",\"ImageUrl\":null,"
                            "\"group_id\":null,\"route_id\":null,\"sub_route_id\":null,\"latitude\":null,"
                            "\"longitude\":null,\"route_name\":\"\",\"sub_route_name\":null,\"due\":0,"
                            "\"today_order\":null,\"price_slab_id\":null,\"no_recent_order\":null,\"gst\":null,"
                            "\"branch_id\":null,\"main_ledger_id\":null,\"branch\":null,\"account_number\":null,"
                            "\"account_holder_name\":null,\"ifsc_code\":null,\"limit_amount\":null,"
                            "\"category\":null}"));
    const Ledger again = Ledger::fromJson(parseJson(written).as_object());
    QVERIFY(again == ledger);
    // The null written for category must read back as no category, not as a category with empty
    // fields.
    QVERIFY(!again.category.has_value());
    QVERIFY(Ledger::withIdAndName(7, "Ravi Stores") == ledger);
    // The second entry was read back from text, yet equals the first, so the result can be
    // compared with two copies of the original.
    QVERIFY(Ledger::fromListJson(Ledger::toListJson({ledger, again})) == std::vector<Ledger>({ledger, ledger}));
}

void TestRecordJson::companyWithOnlyName() {
    const Company company = Company::fromJson(parseJson(R"({"name":"Sri Lakshmi Traders"})").as_object());
    // Gst is a plain string with no "none" state; a key that was not given leaves it empty and it
    // is written as "".
    QCOMPARE(q(company.gst), QString());
    QCOMPARE(q(writeJson(company.toJson())),
             QStringLiteral("{\"name\":\"Sri Lakshmi Traders\",\"phone\":\"\",\"address\":\"\",\"logo_url\":\"\","
                            "\"gst\":\"\"}"));
}

void TestRecordJson::userWithoutUserTypes() {
    const User user = User::fromJson(parseJson(R"({"name":"Anu","email":"anu@example.com","token":"t"})").as_object());
    QVERIFY(!user.user_types.has_value());
    // The key is written as null, where an absent list in a product is left out.
    QCOMPARE(q(writeJson(user.toJson())),
             QStringLiteral("{\"name\":\"Anu\",\"email\":\"anu@example.com\",\"token\":\"t\",\"user_types\":null}"));
}

void TestRecordJson::cartLineCopyWith() {
    // Const and shared, so lines that hold the same product can point to one object without a
    // change through one line reaching another.
    const auto product = std::make_shared<const Product>(Product::fromJson(productObject(test::plainProductJson())));
    // The arguments are told apart by position only, and most of the amounts are doubles that can
    // be swapped unnoticed. Here 152.38 before tax and 7.62 of tax give 160.
    const CartProduct line("0f8fad5b-d9cb-469f-a165-70867728950e", product, std::nullopt, std::nullopt, 1, std::nullopt,
                           1.0, 152.38, 160.0, 0.0, 0.0, 152.38, 152.38, 7.62, 160.0);
    QVERIFY(!line.batchId && !line.batchName && !line.priceSlabId);

    CartProduct copy = line.copyWith();
    QVERIFY(copy == line);
    QCOMPARE(copy.item.get(), product.get()); // shared, not copied
    // Changing the copy's own fields must leave the first line as it was, even though both point
    // to the same product.
    copy.quantity = 3.0;
    copy.batchName = "B-1";
    QCOMPARE(line.quantity, 1.0);
    QVERIFY(!line.batchName);
    QVERIFY(!(copy == line));
}

void TestRecordJson::cartLineToJson() {
    const auto product = std::make_shared<const Product>(Product::fromJson(productObject(test::plainProductJson())));
    // The amounts fit together: 2 x 40 = 80, less 5 percent (4) is 76, and 13.68 of tax on that
    // gives 89.68.
    const CartProduct line("id-1", product, 301, "B-2401", 1, 3, 2.0, 40.0, 47.2, 5.0, 4.0, 80.0, 76.0, 13.68, 89.68);
    const boost::json::object json = line.toJson();

    QStringList keys;
    for (const auto& member : json) {
        // The key is a view with a length and need not end in a zero byte, so the length is passed
        // along.
        keys << QString::fromUtf8(member.key().data(), static_cast<qsizetype>(member.key().size()));
    }
    // A list comparison checks the order and the number of keys, not just their presence.
    QCOMPARE(keys,
             QStringList({u"cartLineId"_qs, u"item"_qs, u"batchId"_qs, u"batchName"_qs, u"unitId"_qs, u"priceSlabId"_qs,
                          u"quantity"_qs, u"price"_qs, u"priceInc"_qs, u"discountPercent"_qs, u"discountAmount"_qs,
                          u"grossValue"_qs, u"taxableValue"_qs, u"taxAmount"_qs, u"total"_qs}));
    // The product is embedded in full, in the same form it has on its own.
    QCOMPARE(q(writeJson(json.at("item"))), q(writeJson(product->toJson())));
    // Whole amounts stay doubles in the text.
    QCOMPARE(q(writeJson(json.at("quantity"))), QStringLiteral("2.0"));
    QCOMPARE(q(writeJson(json.at("taxAmount"))), QStringLiteral("13.68"));
    QCOMPARE(json.at("batchId").as_int64(), std::int64_t(301));
}

void TestRecordJson::chequeToJson_data() {
    QTest::addColumn<bool>("hasDate");
    QTest::addColumn<QString>("expected");
    // The date key stays and holds null; the cheque is still written with its other values.
    QTest::newRow("unreadable date")
        << false << QStringLiteral("{\"pdcDate\":null,\"amount\":2500.0,\"bankName\":\"SBI\",\"chequeNo\":\"004512\"}");
    // A day without a time is written as midnight with three digits of milliseconds.
    QTest::newRow("dated") << true
                           << QStringLiteral(
                                  "{\"pdcDate\":\"2025-03-05T00:00:00.000\",\"amount\":2500.0,\"bankName\":\"SBI\","
                                  "\"chequeNo\":\"004512\"}");
}

void TestRecordJson::chequeToJson() {
    QFETCH(bool, hasDate);
    QFETCH(QString, expected);
    // Starts without a date, which the row "unreadable date" relies on.
    PdcCollection cheque;
    if (hasDate) {
        cheque.pdcDate = LocalDateTime::date(2025, 3, 5);
    }
    cheque.amount = 2500.0;
    cheque.bankName = "SBI";
    // Text and not a number, so the leading zeros are kept.
    cheque.chequeNo = "004512";
    QCOMPARE(q(writeJson(cheque.toJson())), expected);
}

// Starts the tests without creating an application object, so a test added here cannot rely on an
// event loop.
QTEST_APPLESS_MAIN(TestRecordJson)
#include "tst_recordjson.moc"
