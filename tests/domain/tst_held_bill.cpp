// A held bill's text: what it keeps of the cart and the payment comes back exactly (amounts bit
// for bit, the line's product from the catalogue when it still has it, else the copy the text
// keeps), and a text this program cannot read is refused with a reason, never half restored.

#include <QtTest>

#include "domain/json/JsonText.h"
#include "domain/sale/HeldBill.h"

#include <boost/json.hpp>

using namespace kalvory;
using namespace kalvory::sale;

namespace {

const LocalDateTime kNow = LocalDateTime::parseIso("2025-06-15T10:00:00");

std::shared_ptr<const Product> soap() {
    auto p = std::make_shared<Product>();
    p->id = 1;
    p->item_code = "A1";
    p->name = "Soap";
    ItemGsts gst;
    gst.starting_from = "2020-01-01";
    gst.gst = 18;
    p->item_gsts = std::vector{gst};
    ItemUnits unit;
    unit.unit_id = 1;
    unit.unit_qty = "1";
    unit.unit_selling_price = "84.75";
    unit.is_base_unit = 1;
    p->item_units = std::vector{unit};
    return p;
}

// Two lines of soap (one with a batch and a typed discount), a bill discount typed as a percent
// (an amount with many decimals), a credit party, two payments and a cheque with a date.
HeldBill sampleBill(const std::shared_ptr<const Product>& product) {
    HeldBill bill;
    bill.cart.add(product, std::nullopt, "line-1", {}, kNow, "");
    Batches batch;
    batch.id = 10;
    batch.name = "Lot 10";
    bill.cart.add(product, batch, "line-2", {}, kNow, "");
    bill.cart.edit("line-2", LineField::DiscountPercent, "7.5", kNow, "");
    bill.cart.edit("line-1", LineField::Quantity, "3", kNow, "");
    bill.cart.typeBillDiscountPercent("3.3");
    bill.customerName = "Meera \"M\" Iyer";
    bill.customerPhone = "98450 12345";
    bill.creditPartyId = 501;
    bill.creditPartyName = "Sharma Stores";
    bill.payments = {{5, 0.1 + 0.2}, {1, 250.0}};
    PdcCollection cheque;
    cheque.pdcDate = LocalDateTime::date(2025, 7, 1);
    cheque.amount = 99.99;
    cheque.bankName = "Canara";
    cheque.chequeNo = "000123";
    bill.cheque = cheque;
    return bill;
}

} // namespace

class TestHeldBill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comesBackExactly() {
        const auto product = soap();
        const HeldBill bill = sampleBill(product);
        QVERIFY(bill.cart.billDiscount() != 0.0);
        const std::string text = heldBillToJsonText(bill);
        const HeldBill back = heldBillFromJsonText(
            text, [&](std::int64_t id) { return id == 1 ? product : std::shared_ptr<const Product>(); });
        // Field for field, the lines' products by identity: the catalogue's own entry.
        QVERIFY(back == bill);
        QCOMPARE(back.cart.grandTotal(), bill.cart.grandTotal());
        QCOMPARE(back.label(), std::optional<std::string>("Meera \"M\" Iyer"));
        QCOMPARE(heldBillToJsonText(back), text); // a stable form
    }

    // A product gone from the catalogue since the bill was held still has its line: the copy in
    // the text, equal in every field.
    void aProductGoneFromTheCatalogueKeepsItsLine() {
        const auto product = soap();
        const HeldBill bill = sampleBill(product);
        const HeldBill back = heldBillFromJsonText(heldBillToJsonText(bill), {});
        QCOMPARE(back.cart.lines().size(), std::size_t(2));
        for (const CartProduct& line : back.cart.lines()) {
            QVERIFY(line.item && line.item != product);
            QVERIFY(*line.item == *product);
        }
        QCOMPARE(back.cart.grandTotal(), bill.cart.grandTotal());
    }

    void labelIsTheCustomerOrTheCreditParty_data() {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("party"); // empty: none
        QTest::addColumn<QString>("label"); // empty: none
        QTest::newRow("customer") << "Meera"
                                  << "Sharma Stores"
                                  << "Meera";
        QTest::newRow("credit party") << ""
                                      << "Sharma Stores"
                                      << "Sharma Stores";
        QTest::newRow("blank name") << "   "
                                    << ""
                                    << "";
        QTest::newRow("walk-in") << ""
                                 << ""
                                 << "";
    }
    void labelIsTheCustomerOrTheCreditParty() {
        QFETCH(QString, customer);
        QFETCH(QString, party);
        QFETCH(QString, label);
        HeldBill bill;
        bill.customerName = customer.toStdString();
        if (!party.isEmpty()) {
            bill.creditPartyId = 1;
            bill.creditPartyName = party.toStdString();
        }
        QCOMPARE(bill.label(), label.isEmpty() ? std::nullopt : std::optional(label.toStdString()));
    }

    void unreadableTextIsRefused_data() {
        QTest::addColumn<QString>("edit"); // what is done to a good text
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << "truncate"
                                  << "it is not JSON text";
        QTest::newRow("no format") << "format=null"
                                   << "it carries no format number";
        QTest::newRow("a later format") << "format=2"
                                        << "it was held in format 2, and this version reads format 1 only";
        QTest::newRow("a line without product") << "line.item=null"
                                                << "line line-1 has no product";
        QTest::newRow("an amount as text") << "line.total=\"5\""
                                           << "\"total\" is not a number";
        QTest::newRow("no cart") << "cart=null"
                                 << "it holds no cart";
        QTest::newRow("a payment without mode") << "payment.modeId=null"
                                                << "a payment has no \"modeId\"";
    }
    void unreadableTextIsRefused() {
        QFETCH(QString, edit);
        QFETCH(QString, reason);
        std::string text = heldBillToJsonText(sampleBill(soap()));
        if (edit == u"truncate") {
            text.resize(text.size() / 2);
        } else {
            boost::json::value v = parseJson(text);
            auto& o = v.as_object();
            const auto [path, value] = std::pair(edit.section(u'=', 0, 0), edit.section(u'=', 1));
            const boost::json::value replacement = parseJson(value.toStdString());
            if (path == u"format" || path == u"cart") {
                o[path.toStdString()] = replacement;
            } else if (path.startsWith(u"line.")) {
                o["cart"].as_object()["lines"].as_array()[0].as_object()[path.mid(5).toStdString()] = replacement;
            } else {
                o["payments"].as_array()[0].as_object()[path.mid(8).toStdString()] = replacement;
            }
            text = writeJson(v);
        }
        try {
            heldBillFromJsonText(text, {});
            QFAIL("read a text it should refuse");
        } catch (const HeldBillFormatError& e) {
            QCOMPARE(QString::fromStdString(e.what()), reason);
        }
    }
};

QTEST_APPLESS_MAIN(TestHeldBill)
#include "tst_held_bill.moc"
