/*
 * Builds product records as JSON from one seeded random engine. generateCatalogueJson owns the
 * engine and lends it to generateProduct once per index; that fills a product with its nested
 * unit, tax, slab, batch, category and rack rows. The fields that vary at random are drawn from
 * that engine in sequence, so adding, removing or moving a draw changes what follows it, in this
 * product and in the later ones. Row ids are not drawn but derived from the index, which lets a
 * test work them out.
 */
#include "support/CatalogueGenerator.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cstdio>

namespace kalvory::test {

namespace {

namespace bj = boost::json;

constexpr std::array<const char*, 12> nouns = {"Soap", "Shampoo", "Toor Dal", "Basmati Rice", "Sunflower Oil",
                                               "Tea Powder", "Biscuits", "Detergent", "Toothpaste", "Atta",
                                               "Sugar", "Coffee"};
constexpr std::array<const char*, 8> brands = {"Hamam", "Tata", "Aashirvaad", "Fortune", "Brooke Bond",
                                               "Parle", "Surf", "Colgate"};
constexpr std::array<const char*, 3> unitNames = {"Nos", "Box", "Case"};

// Holds a reference to the caller's engine, not a copy, so the draws made here advance the
// caller's sequence. The engine must outlive it.
struct Maker {
    std::mt19937_64& random;

    // Both ends are included, so between(0, 4) can give five values.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // Uses up one draw whatever the outcome; 20 is true for the draws 1 to 20 out of 100.
    bool chance(int percent) { return between(1, 100) <= percent; }

    // Pads paise to two digits, so (12, 5) gives "12.05". Keep paise within 0 to 99: 100 would
    // print three digits and read as another amount.
    std::string money(int rupees, int paise)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%d.%02d", rupees, paise);
        return text;
    }
    // Days stop at 28 so that the date exists in every month, February included. Each call draws
    // afresh, so the created_at and updated_at of a row are unrelated and may come in either
    // order.
    std::string stamp()
    {
        char text[40];
        std::snprintf(text, sizeof text, "20%02d-%02d-%02dT%02d:%02d:%02d.000000Z", between(20, 24), between(1, 12),
                      between(1, 28), between(0, 23), between(0, 59), between(0, 59));
        return text;
    }
    // Joins prefix, id and a random four-digit suffix, such as "UNIT-1-4821". The suffix is drawn
    // per call, so the same unit gets a key of its own in each record.
    std::string key(const char* prefix, std::int64_t id)
    {
        return std::string(prefix) + "-" + std::to_string(id) + "-" + std::to_string(between(1000, 9999));
    }
};

// unitId must be 1 to 3, as it indexes unitNames after subtracting one. Only unit 1 has a symbol;
// the others carry null, so readers meet both forms.
bj::object unitRecord(Maker& m, int unitId)
{
    return bj::object{{"id", unitId},
                      {"tenvro_id", 9000 + unitId},
                      {"tv_id_type", "unit"},
                      {"name", unitNames[static_cast<std::size_t>(unitId - 1)]},
                      {"business_key", m.key("UNIT", unitId)},
                      {"symbol", unitId == 1 ? bj::value("pcs") : bj::value(nullptr)},
                      {"created_at", m.stamp()},
                      {"updated_at", m.stamp()},
                      {"uqc", unitId == 1 ? "NOS" : "BOX"}};
}

} // namespace

// Draws the shared facts first (base price, unit count, batch count, tax rate) and derives the
// rows below from them, so that they agree with each other. Index 0 gives id 100001.
bj::object generateProduct(std::size_t index, std::mt19937_64& random)
{
    Maker m{random};
    const std::int64_t id = 100001 + static_cast<std::int64_t>(index);
    const int basePrice = m.between(5, 900);
    // One product in five has three units, and the rest split evenly between one and two. The
    // second draw happens only when the first one misses.
    const int unitCount = m.chance(20) ? 3 : m.between(1, 2);
    const int batchCount = m.chance(60) ? m.between(1, 3) : 0;
    const int gst = std::array<int, 5>{0, 5, 12, 18, 28}[static_cast<std::size_t>(m.between(0, 4))];

    // The bounds 7 and 11 are the last indexes of brands and nouns; change them together with
    // those arrays. The size runs from 50g to 1000g in steps of 50.
    std::string name = std::string(brands[static_cast<std::size_t>(m.between(0, 7))]) + " "
                       + nouns[static_cast<std::size_t>(m.between(0, 11))] + " "
                       + std::to_string(m.between(1, 20) * 50) + "g";

    bj::object p;
    p["id"] = id;
    p["item_code"] = "IC" + std::to_string(id);
    p["name"] = name;
    // The same amount in either JSON type: a base price of 100 gives the text "105.00" or the
    // number 105.
    if (m.chance(70))
        p["mrp"] = m.money(basePrice + 5, 0);
    else
        p["mrp"] = basePrice + 5;
    // Two four-digit draws make eight digits that never start with zero.
    p["hsn_code"] = std::to_string(m.between(1000, 9999)) + std::to_string(m.between(1000, 9999));
    p["gst"] = gst;
    p["cess"] = m.chance(10) ? 1 : 0;
    p["stock_group_id"] = m.between(1, 40);
    // Depends on the index alone, so it differs for each product: index 3 gives "8901000000021".
    p["barcode"] = "890" + std::to_string(1000000000 + static_cast<long long>(index) * 7);
    p["internal_barcode"] = m.chance(50) ? bj::value("20" + std::to_string(id)) : bj::value(nullptr);
    p["description"] = name + ", packed for retail sale";
    // Either a fraction in quarter steps (4999 / 4.0 is 1249.75) or a whole number, so the field
    // arrives both as a double and as an integer.
    p["stock"] = m.chance(30) ? bj::value(m.between(0, 5000) / 4.0) : bj::value(m.between(0, 900));
    p["ImageUrl"] = "https://cdn.example.com/items/" + std::to_string(id) + ".jpg";
    p["margin"] = m.money(m.between(2, 25), m.between(0, 99));
    p["landing_cost"] = basePrice * 0.8;
    p["method_of_calculation"] = m.chance(50) ? "MRP" : "COST";
    p["default_unit_id"] = 1;

    bj::array units;
    for (int u = 1; u <= unitCount; ++u) {
        // Base units held by each unit: 1, 12 and 48. The prices below are multiplied by it, and
        // the purchase price is then cut to whole rupees: base price 7 and unit 2 give 7 * 12 * 8
        // / 10 = 67.
        const int qty = u == 1 ? 1 : (u == 2 ? 12 : 48);
        units.push_back(bj::object{{"id", id * 10 + u},
                                   {"stock_item_id", id},
                                   {"unit_id", u},
                                   {"business_key", m.key("IU", id * 10 + u)},
                                   {"unit_qty", std::to_string(qty)},
                                   {"unit_selling_price", m.money(basePrice * qty, m.between(0, 99))},
                                   {"unit_purchase_price", m.money(basePrice * qty * 8 / 10, 0)},
                                   {"is_base_unit", u == 1 ? 1 : 0},
                                   {"created_at", m.stamp()},
                                   {"updated_at", m.stamp()},
                                   {"unit", unitRecord(m, u)},
                                   {"foc_min_qty", "0"},
                                   {"min_qty", "1"},
                                   {"discount_perc", m.chance(30) ? "2.5" : "0"}});
    }
    p["item_units"] = std::move(units);
    // The id repeats the product's stock_group_id, which must already be set here. The number in
    // the name is a separate draw and need not match it.
    p["stock_group"] = bj::object{{"id", p["stock_group_id"]},
                                  {"tenvro_id", 4000 + m.between(1, 40)},
                                  {"tv_id_type", "stock_group"},
                                  {"name", "Group " + std::to_string(m.between(1, 40))},
                                  {"stock_group_id", nullptr},
                                  {"business_key", m.key("SG", id)},
                                  {"created_at", m.stamp()},
                                  {"updated_at", m.stamp()}};

    bj::array gsts;
    // The current row repeats the product's own gst rate and is the default one.
    gsts.push_back(bj::object{{"id", id * 10 + 1}, {"business_key", m.key("GST", id)}, {"stock_item_id", id},
                              {"starting_from", "2017-07-01"}, {"gst", gst}, {"cess", 0}, {"is_default", 1},
                              {"created_at", m.stamp()}, {"updated_at", m.stamp()}});
    // A row dated 2099 has not started yet, so code choosing by date must pass over it. Its
    // starting_from is a full timestamp, while the first row has a bare date, so both forms need
    // parsing.
    if (m.chance(30))
        gsts.push_back(bj::object{{"id", id * 10 + 2}, {"business_key", m.key("GST", id + 1)},
                                  {"stock_item_id", id}, {"starting_from", "2099-04-01T00:00:00.000000Z"},
                                  {"gst", 12}, {"cess", 1}, {"is_default", 0}, {"created_at", m.stamp()},
                                  {"updated_at", m.stamp()}});
    p["item_gsts"] = std::move(gsts);

    bj::array slabs;
    // The lowest base price is 5, which keeps these reduced amounts above zero: "4.50" for selling
    // and "2.00" as the lowest.
    if (m.chance(40))
        slabs.push_back(bj::object{
            {"id", id * 10 + 3}, {"stock_item_id", id}, {"batch_id", nullptr}, {"price_slab_id", 3},
            {"unit_id", 1}, {"business_key", m.key("PS", id)}, {"selling_price", m.money(basePrice - 1, 50)},
            {"discount_percentage", "1"}, {"created_at", m.stamp()}, {"updated_at", m.stamp()},
            {"lowest_selling_price", m.money(basePrice - 3, 0)}, {"price_slab_margin", "8.2"},
            {"unit", unitRecord(m, 1)},
            {"price_slab", bj::object{{"id", 3}, {"tenvro_id", 77}, {"tv_id_type", "price_slab"},
                                      {"name", "Wholesale"}, {"business_key", "PS-3"},
                                      {"created_at", m.stamp()}, {"updated_at", m.stamp()}}}});
    p["stock_item_price_slabs"] = std::move(slabs);
    p["standard_disc_percentage"] = m.chance(20) ? "2.5" : "0";
    p["individual_multiplier"] = 1;
    bj::array images;
    // The count is drawn once, in the initialiser; 2 gives the images "-2" and then "-1", and 0
    // leaves the list empty.
    for (int i = m.between(0, 2); i > 0; --i)
        images.push_back(bj::value("https://cdn.example.com/items/" + std::to_string(id) + "-" + std::to_string(i) + ".jpg"));
    p["AdditionalImageUrl"] = std::move(images);

    bj::array focs;
    // The free item is the product itself, in its base unit.
    if (m.chance(10))
        focs.push_back(bj::object{{"id", id * 10 + 4}, {"stock_item_id", id}, {"unit_id", 1},
                                  {"business_key", m.key("FOC", id)}, {"quantity", "10"}, {"free_qty", "1"},
                                  {"other_item_id", id}, {"other_unit_id", 1}, {"type", 1}});
    p["stock_item_focs"] = std::move(focs);

    const int categoryId = m.between(1, 60);
    // The group is computed from the category id, not drawn, so a category falls in the same group
    // in every product: category 14 gives 14 % 7 + 1 = group 1.
    p["stock_item_categories"] = bj::array{bj::object{
        {"id", id * 10 + 5}, {"business_key", m.key("SIC", id)}, {"stock_item_id", id},
        {"stock_category_id", categoryId}, {"created_at", m.stamp()}, {"updated_at", m.stamp()},
        {"category", bj::object{{"id", categoryId}, {"name", "Category " + std::to_string(categoryId)},
                                {"commission", "1.25"}, {"business_key", m.key("CAT", categoryId)},
                                {"created_at", m.stamp()}, {"updated_at", m.stamp()},
                                {"stock_category_group", bj::object{{"id", categoryId % 7 + 1},
                                                                    {"business_key", m.key("CG", categoryId)},
                                                                    {"name", "Group " + std::to_string(categoryId % 7 + 1)},
                                                                    {"created_at", m.stamp()},
                                                                    {"updated_at", m.stamp()},
                                                                    {"show_in_filter", 1}}}}}}};

    // Three flat lists on the product, tied together by batch_id rather than nested.
    bj::array batchSlabs;
    bj::array batchUnits;
    bj::array batches;
    for (int b = 1; b <= batchCount; ++b) {
        // Product 100001 has batches 1000011, 1000012 and so on. Names come from twelve values and
        // may repeat within a product, so tell batches apart by id.
        const std::int64_t batchId = id * 10 + b;
        batches.push_back(bj::object{{"id", batchId}, {"business_key", m.key("B", batchId)},
                                     {"name", "B-" + std::to_string(m.between(2401, 2412))},
                                     {"created_at", m.stamp()}, {"updated_at", m.stamp()}, {"stock_item_id", id},
                                     {"mrp", m.money(basePrice + 5, 0)}, {"is_master", b == 1 ? 1 : 0},
                                     {"purchase_price", m.money(basePrice * 8 / 10, m.between(0, 99))},
                                     {"status", 1}});
        // One row per batch and unit, so three batches of three units make nine. Batch 1000011
        // numbers them from 10000111, which leaves the id ending in 0 for its slab row below.
        for (int u = 1; u <= unitCount; ++u)
            batchUnits.push_back(bj::object{{"id", batchId * 10 + u}, {"business_key", m.key("BU", batchId * 10 + u)},
                                            {"stock_item_id", id}, {"batch_id", batchId}, {"unit_id", u},
                                            {"unit_selling_price", m.money(basePrice, m.between(0, 99))},
                                            {"batch_discount_percentage", std::to_string(m.between(0, 5))},
                                            {"margin_percentage", m.money(m.between(5, 20), 0)},
                                            {"created_at", m.stamp()}, {"updated_at", m.stamp()}});
        if (m.chance(50))
            batchSlabs.push_back(bj::object{{"id", batchId * 10}, {"business_key", m.key("BPS", batchId)},
                                            {"stock_item_id", id}, {"batch_id", batchId}, {"price_slab_id", 3},
                                            {"unit_id", 1}, {"unit_selling_price", m.money(basePrice - 2, 0)},
                                            {"margin_percentage", "6.5"}, {"batch_discount_percentage", "1"},
                                            {"created_at", m.stamp()}, {"updated_at", m.stamp()}});
    }
    p["stock_item_batch_price_slabs"] = std::move(batchSlabs);
    p["stock_item_batch_units"] = std::move(batchUnits);
    p["batches"] = std::move(batches);

    const int rackId = m.between(1, 80);
    p["stock_item_racks"] = bj::array{bj::object{
        {"id", id * 10 + 6}, {"business_key", m.key("SIR", id)}, {"stock_item_id", id}, {"rack_id", rackId},
        {"created_at", m.stamp()}, {"updated_at", m.stamp()},
        {"rack", bj::object{{"id", rackId}, {"business_key", m.key("RK", rackId)},
                            {"name", "R-" + std::to_string(rackId)}, {"stock_location_id", 1},
                            {"created_at", m.stamp()}, {"updated_at", m.stamp()}}}}};
    return p;
}

// Product i depends on the draws of all products before it, so with one seed a shorter catalogue
// is the start of a longer one. A count of 0 gives "[]".
std::string generateCatalogueJson(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string text = "[";
    // An estimate per product that spares repeated regrowth; the string still grows if it falls
    // short.
    text.reserve(count * 4200 + 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        // Each product is turned into text and dropped before the next, so only one object tree is
        // in memory at a time.
        text += bj::serialize(generateProduct(i, random));
    }
    text += ']';
    return text;
}

} // namespace kalvory::test
