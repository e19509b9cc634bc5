/*
 * Builds made-up shop data as Boost.JSON values: products, credit customers, payment methods and
 * the shop's own company record, plus the check digits and characters their codes carry. A product
 * starts from a seed and an index: mix() turns the pair into a private Rng, the index picks a row
 * of the template table with a brand, variant and size, and prices, units, tax rows, batches and
 * racks are derived from that. Units, slabs, groups, categories and racks embedded in products are
 * seeded from their own ids instead, so the copies agree between products. No mutable state
 * outlives a call, so records can be generated in any order or singly.
 */
#include "catalogue/Catalogue.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace json = boost::json;

namespace kalvory::catalogue {

namespace {

// splitmix64: small, fast and the same on every platform and standard library, unlike the
// distributions of <random>.
class Rng {
public:
    // Any seed is usable, zero included, because next() adds its constant to the state before
    // scrambling it.
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        // The state itself only steps by a fixed odd constant, which makes it pass through all
        // 2^64 values before repeating. The shifts and multiplications below scramble a copy and
        // never feed back into the state.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // lo .. hi inclusive
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        // The + 1 makes hi reachable: between(1, 6) asks below(6) for 0..5 and returns 1..6.
        // Callers must pass lo <= hi. When both are equal the result is lo, but a draw is still
        // used up.
        return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    // Draws 0..99, so 0 percent is never true and 100 percent is always true. Each call uses one
    // draw whatever the outcome.
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

private:
    // Advanced by each draw, which is why helpers take the Rng by reference: a copy would repeat
    // the same values in the caller.
    std::uint64_t m_state;
};

// Derives one seed from two numbers, so that each record gets its own stream instead of sharing a
// running generator. Callers pass either the catalogue seed and an index, or a constant for the
// kind of record and its id; the different constants keep, say, unit 1 and slab 1 from getting the
// same key.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    Rng r(a * 0x2545F4914F6CDD1DULL ^ (b + 0x9E3779B97F4A7C15ULL));
    // The first output is dropped and the second is used, which puts one more state step between
    // the combined inputs and the seed handed out.
    r.next();
    return r.next();
}

// Rounds to whole paise first, halves away from zero, and then prints exactly two decimals, so
// 725.1905 becomes "725.19" and 20 becomes "20.00".
std::string money(double rupees) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(rupees * 100.0) / 100.0);
    return buf;
}

// Prints without rounding beforehand. The margins passed in are multiples of 1.25, such as 3.75,
// and the discounts are whole numbers, so two decimals hold them exactly.
std::string percentText(double p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", p);
    return buf;
}

// Pads with zeros on the left but never cuts: padded(5, 3) is "005" and padded(12345, 3) stays
// "12345". Callers that need a fixed length, such as the barcodes, must limit n themselves.
std::string padded(std::uint64_t n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    }
    return s;
}

std::string ordinal(std::int64_t n) {
    // The last two digits are tested first because 11, 12 and 13 take "th" although they end in 1,
    // 2 and 3: 11th and 112th, but 21st and 102nd. Expects n not to be negative.
    const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                         : n % 10 == 1                    ? "st"
                         : n % 10 == 2                    ? "nd"
                         : n % 10 == 3                    ? "rd"
                                                          : "th";
    return std::to_string(n) + suffix;
}

// A version-4 style UUID drawn from the generator, as the ERP's "business_key".
std::string businessKey(Rng& rng) {
    static constexpr char hex[] = "0123456789abcdef";
    // Two draws give 128 bits, which is 32 hex digits of 4 bits each. Every key therefore moves
    // the generator on by exactly two steps.
    std::uint64_t a = rng.next(), b = rng.next();
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 32; ++i) {
        std::uint64_t& src = i < 16 ? a : b;
        // Takes the lowest 4 bits and shifts them out, the first 16 digits from a and the rest
        // from b.
        int nibble = static_cast<int>(src & 0xF);
        src >>= 4;
        if (i == 12) {
            // Digit 12 is the UUID version and must be 4. Digit 16 carries the variant, whose top
            // two bits must be 10, so 8 + (0..3) leaves 8, 9, a or b. The random bits drawn for
            // these places are overwritten or masked.
            nibble = 4;
        } else if (i == 16) {
            nibble = 8 + (nibble & 3);
        }
        // The dash goes in before the digit, which gives the 8-4-4-4-12 grouping and, with 32
        // digits and 4 dashes, the 36 characters reserved above.
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            s += '-';
        }
        s += hex[nibble];
    }
    return s;
}

// Laravel-style timestamp between 2021 and 2025.
std::string timestamp(Rng& rng) {
    // The day range below ends at 28, so each drawn date exists in every month without a calendar
    // check.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000000Z", static_cast<int>(rng.between(2021, 2025)),
                  static_cast<int>(rng.between(1, 12)), static_cast<int>(rng.between(1, 28)),
                  static_cast<int>(rng.between(0, 23)), static_cast<int>(rng.between(0, 59)),
                  static_cast<int>(rng.between(0, 59)));
    return buf;
}

// ---- master records shared by many products --------------------------------------------------

struct UnitDef {
    int id;
    const char* name;
    const char* symbol;
    // Kept apart from symbol because the two differ for some units: KG has "kg" and "KGS", PKT has
    // "pkt" and "PAC".
    const char* uqc;
};

constexpr std::array<UnitDef, 9> kUnits{{
    {1, "PCS", "pcs", "PCS"},
    {2, "BOX", "box", "BOX"},
    {3, "KG", "kg", "KGS"},
    {4, "LTR", "l", "LTR"},
    {5, "PKT", "pkt", "PAC"},
    {6, "DOZ", "doz", "DOZ"},
    {7, "BAG", "bag", "BAG"},
    {8, "CTN", "ctn", "CTN"},
    {9, "BTL", "btl", "BTL"},
}};

// Looks a unit up by id. An unknown id gives the first row, PCS, rather than an error, so a
// mistyped unit id in a template would show up as pieces.
const UnitDef& unitDef(int id) {
    for (const auto& u : kUnits) {
        if (u.id == id) {
            return u;
        }
    }
    return kUnits[0];
}

json::object unitObject(int id) {
    const UnitDef& u = unitDef(id);
    // Seeded from the unit id alone, so the key and the update time of a unit are the same in
    // every product that embeds it, whatever the catalogue seed.
    Rng rng(mix(0xA11CE, static_cast<std::uint64_t>(id)));
    json::object o;
    o["id"] = u.id;
    // Units count from 1000, price slabs from 2000 and stock groups from 3000 in this field, which
    // keeps the three ranges apart.
    o["tenvro_id"] = 1000 + u.id;
    o["tv_id_type"] = "unit";
    o["name"] = u.name;
    o["business_key"] = businessKey(rng);
    o["symbol"] = u.symbol;
    o["created_at"] = "2021-04-01T10:00:00.000000Z";
    o["updated_at"] = timestamp(rng);
    o["uqc"] = u.uqc;
    return o;
}

struct SlabDef {
    int id;
    const char* name;
    double factor;   // price relative to the item's retail price
    double discount; // default discount percent in this slab
};

// generateProduct() takes the wholesale slab by position, as kSlabs[1], so the order of these rows
// matters and not only their ids.
constexpr std::array<SlabDef, 3> kSlabs{{
    {1, "Retail", 1.00, 0.0},
    {2, "Wholesale", 0.94, 2.0},
    {3, "Distributor", 0.90, 3.0},
}};

json::object priceSlabObject(const SlabDef& s) {
    Rng rng(mix(0x51AB, static_cast<std::uint64_t>(s.id)));
    json::object o;
    o["id"] = s.id;
    o["tenvro_id"] = 2000 + s.id;
    o["tv_id_type"] = "price_slab";
    o["name"] = s.name;
    o["business_key"] = businessKey(rng);
    o["created_at"] = "2021-04-01T10:00:00.000000Z";
    o["updated_at"] = timestamp(rng);
    return o;
}

struct GroupDef {
    int id;
    const char* name;
};

// generateProduct() indexes this table with the group id minus 1, so ids must start at 1 and run
// in order without gaps. A new group belongs at the end.
constexpr std::array<GroupDef, 6> kStockGroups{{
    {1, "Grocery & Staples"},
    {2, "Packaged Foods"},
    {3, "Beverages"},
    {4, "Personal Care"},
    {5, "Home Care"},
    {6, "Stationery & General"},
}};

struct CategoryDef {
    int id;
    const char* name;
    // Rows with the same groupId must repeat the same groupName: makeCategory() derives the
    // group's key from the id but copies the name from the row, so a mismatch would give one group
    // two names.
    int groupId; // category group
    const char* groupName;
};

constexpr std::array<CategoryDef, 14> kCategories{{
    {1, "Rice & Grains", 1, "Food"},
    {2, "Flour & Atta", 1, "Food"},
    {3, "Edible Oil & Ghee", 1, "Food"},
    {4, "Spices & Masala", 1, "Food"},
    {5, "Biscuits & Snacks", 2, "Snacks"},
    {6, "Chocolates & Sweets", 2, "Snacks"},
    {7, "Tea & Coffee", 3, "Drinks"},
    {8, "Soft Drinks & Juices", 3, "Drinks"},
    {9, "Dairy", 1, "Food"},
    {10, "Bath & Body", 4, "Personal"},
    {11, "Hair Care", 4, "Personal"},
    {12, "Oral Care", 4, "Personal"},
    {13, "Detergents & Cleaners", 5, "Household"},
    {14, "Stationery & Electricals", 6, "General"},
}};

// Looks a category up by id and falls back to the first row when there is none, so the caller
// always gets a valid reference into the table.
const CategoryDef& categoryDef(int id) {
    for (const auto& c : kCategories) {
        if (c.id == id) {
            return c;
        }
    }
    return kCategories[0];
}

// ---- product templates ------------------------------------------------------------------------

struct Template {
    const char* kind;
    // The lengths 4, 3 and 3 of these arrays are repeated as plain numbers where generateProduct()
    // splits the index, and their product 36 sets when lots begin. Changing a length means
    // changing those divisors too.
    std::array<const char*, 4> brands;
    std::array<const char*, 3> variants;
    std::array<const char*, 3> sizes;
    // Matched to sizes by position, and includes GST: generateProduct() divides the tax out to get
    // the selling price.
    std::array<double, 3> mrp; // MRP of each size, rupees
    const char* hsn;
    // Whole percent, like cess and the two other rates. Only this rate enters the price
    // calculation; cess is passed on in the output but not taken out of the MRP.
    int gst;
    int cess;
    int oldGst;    // rate before the 2017-11-15 revision (0 = same as gst)
    // -1 stands for none because 0 is a real GST rate. oldGst uses 0 as its marker instead, so it
    // cannot express an earlier rate of zero.
    int futureGst; // -1: no announced change
    int group;     // stock group id
    int category;  // category id
    // This and packUnit are ids from kUnits.
    int baseUnit;
    int packUnit; // 0: sold only in the base unit
    // Number of base units in one pack. It also becomes the quantity to buy in a free-of-charge
    // offer.
    int packQty;
    bool batches; // tracked in batches (MRP and purchase price per batch)
    bool loose;   // stock held in fractions (kg, litre)
};

// clang-format off
const std::array<Template, 30> kTemplates{{
    {"Basmati Rice", {"India Gate", "Daawat", "Kohinoor", "Fortune"}, {"Classic", "Rozana", "Super"}, {"1 kg", "5 kg", "10 kg"}, {165, 780, 1490}, "10063020", 5, 0, 0, -1, 1, 1, 1, 7, 5, true, false},
    {"Sona Masoori Rice (Loose)", {"Local", "Farm Fresh", "Annapurna", "Swarna"}, {"Raw", "Steam", "Premium"}, {"", "", ""}, {62, 68, 74}, "10063090", 0, 0, 0, -1, 1, 1, 3, 7, 25, false, true},
    {"Chakki Atta", {"Aashirvaad", "Pillsbury", "Fortune", "Annapurna"}, {"Whole Wheat", "Multigrain", "Select"}, {"1 kg", "5 kg", "10 kg"}, {62, 285, 545}, "11010000", 5, 0, 0, -1, 1, 2, 1, 7, 4, true, false},
    {"Iodised Salt", {"Tata", "Annapurna", "Catch", "Aashirvaad"}, {"Crystal", "Rock", "Low Sodium"}, {"1 kg", "500 g", "2 kg"}, {28, 16, 52}, "25010020", 0, 0, 0, -1, 1, 4, 1, 2, 24, false, false},
    {"Sugar (Loose)", {"Local", "Madhur", "Dhampure", "Trust"}, {"Fine", "Medium", "Bold"}, {"", "", ""}, {44, 46, 48}, "17019990", 5, 0, 0, -1, 1, 1, 3, 7, 50, false, true},
    {"Refined Sunflower Oil", {"Fortune", "Saffola", "Sundrop", "Gemini"}, {"Lite", "Gold", "Heart"}, {"1 L", "5 L", "15 L"}, {155, 740, 2150}, "15121110", 5, 0, 0, -1, 1, 3, 4, 8, 12, true, true},
    {"Pure Ghee", {"Amul", "Gowardhan", "Nandini", "Aavin"}, {"Cow", "Desi", "Danedar"}, {"200 ml", "500 ml", "1 L"}, {145, 325, 640}, "04059020", 12, 0, 0, 5, 1, 3, 9, 2, 12, true, false},
    {"Turmeric Powder", {"Everest", "MDH", "Catch", "Aachi"}, {"Pure", "Premium", "Organic"}, {"100 g", "200 g", "500 g"}, {34, 62, 145}, "09103020", 5, 0, 0, -1, 1, 4, 5, 2, 12, true, false},
    {"Garam Masala", {"Everest", "MDH", "Catch", "Eastern"}, {"Royal", "Kitchen King", "Classic"}, {"50 g", "100 g", "200 g"}, {42, 82, 160}, "09109100", 5, 0, 0, -1, 1, 4, 5, 2, 12, true, false},
    {"Glucose Biscuits", {"Parle-G", "Britannia Tiger", "Sunfeast", "Priyagold"}, {"Original", "Gold", "Milk"}, {"80 g", "250 g", "800 g"}, {10, 30, 90}, "19053100", 18, 0, 0, -1, 2, 5, 5, 8, 48, true, false},
    {"Cream Biscuits", {"Britannia Bourbon", "Sunfeast Dark Fantasy", "Oreo", "Parle Hide & Seek"}, {"Chocolate", "Vanilla", "Orange"}, {"75 g", "120 g", "300 g"}, {20, 35, 90}, "19053100", 18, 0, 0, -1, 2, 5, 5, 8, 36, true, false},
    {"Namkeen", {"Haldiram's", "Bikaji", "Balaji", "Bikanervala"}, {"Aloo Bhujia", "Moong Dal", "Navratan Mix"}, {"150 g", "400 g", "1 kg"}, {45, 105, 240}, "21069099", 12, 0, 0, 5, 2, 5, 5, 2, 20, true, false},
    {"Instant Noodles", {"Maggi", "Yippee", "Top Ramen", "Ching's"}, {"Masala", "Atta", "Curry"}, {"70 g", "280 g", "560 g"}, {14, 56, 110}, "19023010", 12, 0, 18, 5, 2, 5, 5, 8, 48, true, false},
    {"Milk Chocolate", {"Cadbury Dairy Milk", "Amul", "Nestle KitKat", "5 Star"}, {"Classic", "Silk", "Fruit & Nut"}, {"13 g", "50 g", "150 g"}, {10, 50, 175}, "18063200", 18, 0, 28, -1, 2, 6, 1, 2, 24, true, false},
    {"Tea", {"Tata Tea", "Red Label", "Taj Mahal", "Wagh Bakri"}, {"Premium", "Gold", "Agni"}, {"250 g", "500 g", "1 kg"}, {140, 275, 540}, "09024020", 5, 0, 0, -1, 3, 7, 5, 8, 24, true, false},
    {"Instant Coffee", {"Nescafe", "Bru", "Continental", "Davidoff"}, {"Classic", "Gold", "Filter"}, {"50 g", "100 g", "200 g"}, {165, 320, 610}, "21011110", 18, 0, 28, -1, 3, 7, 1, 2, 12, true, false},
    {"Cola", {"Coca-Cola", "Pepsi", "Thums Up", "Campa"}, {"Regular", "Zero", "Diet"}, {"250 ml", "750 ml", "2 L"}, {20, 40, 95}, "22021010", 28, 12, 0, -1, 3, 8, 9, 8, 24, true, false},
    {"Fruit Juice", {"Real", "Tropicana", "Paper Boat", "B Natural"}, {"Mixed Fruit", "Orange", "Guava"}, {"200 ml", "1 L", "1.5 L"}, {25, 115, 160}, "20098990", 12, 0, 0, 5, 3, 8, 9, 8, 12, true, false},
    {"Toned Milk", {"Amul Taaza", "Nandini", "Aavin", "Mother Dairy"}, {"Homogenised", "Standardised", "Double Toned"}, {"500 ml", "1 L", "6 L"}, {28, 56, 330}, "04012000", 0, 0, 0, -1, 1, 9, 5, 0, 1, false, false},
    {"Bath Soap", {"Lux", "Dove", "Santoor", "Mysore Sandal"}, {"Sandal", "Rose", "Aloe Vera"}, {"75 g", "125 g", "4 x 100 g"}, {38, 62, 199}, "34011110", 18, 0, 28, -1, 4, 10, 1, 2, 12, true, false},
    {"Shampoo", {"Clinic Plus", "Head & Shoulders", "Sunsilk", "Pantene"}, {"Strong & Long", "Anti-Dandruff", "Smooth"}, {"8 ml sachet", "180 ml", "650 ml"}, {2, 180, 540}, "33051090", 18, 0, 28, -1, 4, 11, 1, 2, 16, true, false},
    {"Coconut Hair Oil", {"Parachute", "Dabur Anmol", "Shanti", "KLF Nirmal"}, {"Pure", "Advansed", "Jasmine"}, {"100 ml", "250 ml", "600 ml"}, {52, 125, 290}, "33059011", 18, 0, 0, -1, 4, 11, 9, 8, 24, true, false},
    {"Toothpaste", {"Colgate", "Pepsodent", "Dabur Red", "Close-Up"}, {"Strong Teeth", "Herbal", "Gel"}, {"100 g", "150 g", "2 x 200 g"}, {55, 95, 245}, "33061020", 18, 0, 0, -1, 4, 12, 1, 2, 24, true, false},
    {"Detergent Powder", {"Surf Excel", "Tide", "Ariel", "Rin"}, {"Easy Wash", "Plus", "Matic"}, {"500 g", "1 kg", "4 kg"}, {70, 135, 520}, "34022010", 18, 0, 28, -1, 5, 13, 5, 8, 20, true, false},
    {"Dishwash Bar", {"Vim", "Exo", "Pril", "Patanjali"}, {"Lemon", "Anti-Bacterial", "Lime"}, {"155 g", "300 g", "3 x 155 g"}, {10, 28, 30}, "34013090", 18, 0, 0, -1, 5, 13, 1, 2, 40, false, false},
    {"Floor Cleaner", {"Lizol", "Harpic", "Domex", "Prestige"}, {"Citrus", "Floral", "Pine"}, {"500 ml", "975 ml", "2 L"}, {115, 209, 399}, "34029019", 18, 0, 0, -1, 5, 13, 9, 8, 12, true, false},
    {"Ruled Notebook", {"Classmate", "Navneet", "Camlin", "Sundaram"}, {"Single Line", "Four Line", "Square"}, {"172 pages", "240 pages", "Long 200 pages"}, {50, 70, 85}, "48202000", 12, 0, 0, 5, 6, 14, 1, 6, 12, false, false},
    {"Ball Pen", {"Reynolds", "Cello", "Linc", "Flair"}, {"Blue", "Black", "Red"}, {"Single", "Pack of 5", "Pack of 10"}, {10, 50, 100}, "96081019", 18, 0, 0, -1, 6, 14, 1, 2, 20, false, false},
    {"LED Bulb", {"Philips", "Syska", "Havells", "Wipro"}, {"Cool Day Light", "Warm White", "Neutral"}, {"9 W", "12 W", "20 W"}, {120, 170, 299}, "85395000", 12, 0, 0, -1, 6, 14, 1, 2, 10, true, false},
    {"Pan Masala", {"Rajnigandha", "Pass Pass", "Kamla Pasand", "Vimal"}, {"Regular", "Silver", "Elaichi"}, {"4 g sachet", "40 g tin", "100 g"}, {5, 120, 300}, "21069020", 28, 60, 0, -1, 2, 5, 5, 8, 24, false, false},
}};
// clang-format on

json::object makeRack(std::uint64_t rackNo, std::uint64_t seed) {
    // The rack number is mixed with the seed, so a rack looks the same in every product as long as
    // callers pass the same seed.
    Rng rng(mix(seed ^ 0x9AC0, rackNo));
    json::object o;
    o["id"] = static_cast<std::int64_t>(rackNo + 1);
    o["business_key"] = businessKey(rng);
    char name[16];
    // Twelve racks share a letter and numbers start at 01: rack 0 is "A-01", rack 38 is "D-03" (38
    // / 12 = 3, 38 % 12 = 2) and rack 47 is "D-12".
    std::snprintf(name, sizeof name, "%c-%02d", static_cast<char>('A' + rackNo / 12),
                  static_cast<int>(rackNo % 12 + 1));
    o["name"] = name;
    o["stock_location_id"] = rackNo < 36 ? 1 : 2; // shop floor, then godown
    o["created_at"] = "2021-04-01T10:00:00.000000Z";
    o["updated_at"] = timestamp(rng);
    return o;
}

json::object makeCategory(const CategoryDef& c) {
    Rng rng(mix(0xCA7, static_cast<std::uint64_t>(c.id)));
    json::object group;
    // The group has a generator of its own, seeded with the group id, so that all categories in
    // one group carry the same group key. Drawing it from rng would give every category a
    // different one.
    Rng grng(mix(0x6A0, static_cast<std::uint64_t>(c.groupId)));
    group["id"] = c.groupId;
    group["business_key"] = businessKey(grng);
    group["name"] = c.groupName;
    group["created_at"] = "2021-04-01T10:00:00.000000Z";
    group["updated_at"] = "2023-01-10T08:30:00.000000Z";
    group["show_in_filter"] = 1;

    json::object o;
    o["id"] = c.id;
    o["name"] = c.name;
    o["commission"] = c.id % 4 == 0 ? "1.50" : "0.00";
    o["business_key"] = businessKey(rng);
    o["created_at"] = "2021-04-01T10:00:00.000000Z";
    o["updated_at"] = timestamp(rng);
    o["stock_category_group"] = std::move(group);
    return o;
}

// One way of selling the product. generateProduct() keeps the base unit first and the pack, if
// there is one, last; later steps rely on that order.
struct UnitRow {
    int unitId;
    int qty;
    double price; // before tax, for the whole unit
};

} // namespace

// EAN-13 check digit: digits are weighted 1, 3, 1, 3 and so on from the left, and the result lifts
// the sum to a multiple of 10. For "890000007919" the sum is 16 + 3 * 27 = 97, so the digit is 3.
// Only the first 12 characters are read, a shorter text is summed as far as it goes, and
// characters other than digits are not rejected here.
int ean13CheckDigit(std::string_view twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < 12 && i < twelveDigits.size(); ++i) {
        const int d = twelveDigits[i] - '0';
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    // The outer % 10 is for a sum that already is a multiple of 10: 10 - 0 would give 10, which is
    // not a digit.
    return (10 - sum % 10) % 10;
}

bool isValidEan13(std::string_view code) {
    // The length has to be settled first, since the last step reads code[12].
    if (code.size() != 13) {
        return false;
    }
    // Needed because ean13CheckDigit() subtracts '0' from whatever it gets, so a letter could
    // otherwise add up to a matching sum.
    for (char c : code) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return ean13CheckDigit(code.substr(0, 12)) == code[12] - '0';
}

// Computes the fifteenth character of a GSTIN from the first fourteen, in base 36: 0-9 count as
// 0..9 and A-Z as 10..35. Any other character, lower case included, counts as 0, so callers must
// pass upper case.
char gstinCheckChar(std::string_view fourteen) {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int sum = 0;
    for (std::size_t i = 0; i < 14 && i < fourteen.size(); ++i) {
        const char c = fourteen[i];
        const int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 0;
        const int product = v * (i % 2 == 0 ? 1 : 2);
        // Adds the two base-36 digits of the product instead of the product itself. 'Z' in a
        // doubled place gives 35 * 2 = 70, which is 1 * 36 + 34 and so adds 35.
        sum += product / 36 + product % 36;
    }
    // Fills the sum up to a multiple of 36: a sum of 194 leaves 14, so the result is alphabet[22],
    // 'M'. The outer % 36 turns a remainder of 0 into '0' instead of reading past the last letter.
    return alphabet[(36 - sum % 36) % 36];
}

// Builds one complete product from its index and the seed alone. All random values come from one
// generator in the order of the code, so adding, removing or moving a draw changes the later
// values of the same product but leaves other products as they are.
json::object generateProduct(std::uint64_t index, std::uint64_t seed) {
    Rng rng(mix(seed, index));
    const std::int64_t id = static_cast<std::int64_t>(index) + 1;

    // Spread the templates and their brand/variant/size combinations evenly over the catalogue.
    const Template& t = kTemplates[index % kTemplates.size()];
    // The index is read like a number with mixed digits: template fastest, then brand, variant,
    // size and lot. Index 1235 is template 5 with combo 41, which gives brand 1, variant 1, size 0
    // and round 1: "Saffola Gold Refined Sunflower Oil 1 L (Lot 2)". The first 30 * 36 = 1080
    // indexes use every combination once.
    const std::uint64_t combo = index / kTemplates.size();
    const std::size_t brandIx = combo % 4;
    const std::size_t variantIx = (combo / 4) % 3;
    const std::size_t sizeIx = (combo / 12) % 3;
    const std::uint64_t round = combo / 36; // > 0 once every combination has been used

    std::string name = std::string(t.brands[brandIx]) + ' ' + t.variants[variantIx] + ' ' + t.kind;
    // A blank size adds nothing, not even the separating space.
    if (*t.sizes[sizeIx]) {
        name += std::string(" ") + t.sizes[sizeIx];
    }
    // The lot number keeps names distinct once the combinations start over; the first pass has no
    // suffix.
    if (round > 0) {
        name += " (Lot " + std::to_string(round + 1) + ')';
    }

    // MRP varies a little between brands and lots.
    const double mrp = std::round(t.mrp[sizeIx] * (0.9 + 0.05 * static_cast<double>(brandIx)) *
                                  (1.0 + 0.01 * static_cast<double>(round % 7)));
    const double taxFactor = 1.0 + t.gst / 100.0;
    const double basePrice = mrp / taxFactor; // selling price before tax, base unit
    // The shop pays between 72 and 83 percent of the pre-tax price, so a base unit costs less than
    // it sells for.
    const double purchase = basePrice * (0.72 + 0.01 * static_cast<double>(rng.below(12)));

    // Barcodes: GS1 India prefix 890; 7919 is coprime to 10^9, so every index gets its own code.
    const std::uint64_t body = (index * 7919 + (seed % 1000) * 1000003) % 1000000000ULL;
    std::string barcode = "890" + padded(body, 9);
    // The check digit is computed from the 12 characters present at this point, so it has to be
    // appended last. The same holds for the in-store code below.
    barcode += static_cast<char>('0' + ean13CheckDigit(barcode));
    // In-store code (restricted circulation prefix 2x) for some items only.
    std::string internal;
    if (rng.chance(35)) {
        // "21" and ten digits make the 12 that the check digit needs; the modulo stops a larger id
        // from adding an eleventh.
        internal = "21" + padded(static_cast<std::uint64_t>(id) % 10000000000ULL, 10);
        internal += static_cast<char>('0' + ean13CheckDigit(internal));
    }

    const std::string itemCode = "ITM" + padded(static_cast<std::uint64_t>(id), 6);
    const std::string created = timestamp(rng);
    const std::string updated = timestamp(rng);

    // Units: the base unit, and for most items a pack of several base units.
    std::vector<UnitRow> units{{t.baseUnit, 1, basePrice}};
    if (t.packUnit != 0) {
        // A pack costs 3 percent less than its pieces bought singly. Basmati rice with MRP 157 at
        // 5 percent GST is 149.52 before tax, so the bag of 5 is 149.52 * 5 * 0.97 = 725.19.
        units.push_back({t.packUnit, t.packQty, basePrice * t.packQty * 0.97});
    }

    const double margin = static_cast<double>(rng.below(4)) * 2.5; // 0, 2.5, 5, 7.5
    const double standardDisc = rng.chance(20) ? static_cast<double>(rng.between(1, 5)) : 0.0;

    json::object p;
    p["id"] = id;
    p["item_code"] = itemCode;
    p["name"] = name;
    // The ERP sends MRP mostly as text, sometimes as a bare number.
    if (index % 7 == 3) {
        p["mrp"] = mrp;
    } else {
        p["mrp"] = money(mrp);
    }
    p["hsn_code"] = t.hsn;
    p["gst"] = t.gst;
    p["cess"] = t.cess;
    p["stock_group_id"] = t.group;
    p["barcode"] = barcode;
    if (internal.empty()) {
        p["internal_barcode"] = nullptr;
    } else {
        p["internal_barcode"] = internal;
    }
    p["description"] = name + ", HSN " + t.hsn + ". Store in a cool and dry place.";
    if (t.loose) {
        // Quarter steps from 12.5 to 1000, in line with the min_qty of 0.25 that loose items get
        // on their units.
        p["stock"] = static_cast<double>(rng.between(50, 4000)) / 4.0;
    } else {
        p["stock"] = rng.between(0, 480);
    }
    if (rng.chance(40)) {
        p["ImageUrl"] = "https://images.kalvory-demo.invalid/items/" + itemCode + ".jpg";
    } else {
        p["ImageUrl"] = nullptr;
    }
    // A margin of zero is sent as null, not as "0.00". Both arms are wrapped in json::value
    // because the conditional operator needs a common type.
    p["margin"] = margin > 0 ? json::value(percentText(margin)) : json::value(nullptr);
    p["landing_cost"] = std::round(purchase * 1.02 * 100.0) / 100.0;
    p["method_of_calculation"] = t.batches ? "MRP" : "Manual";
    p["default_unit_id"] = t.baseUnit;

    // ---- item units
    json::array itemUnits;
    for (std::size_t k = 0; k < units.size(); ++k) {
        json::object u;
        // Row ids are the product id with one digit appended, so product 7 has units 71 and 72.
        // Other row lists use the same scheme and may hold equal numbers; an id is unique only
        // within its own list. This holds while a product has at most nine rows in a list.
        u["id"] = id * 10 + static_cast<std::int64_t>(k) + 1;
        u["stock_item_id"] = id;
        u["unit_id"] = units[k].unitId;
        u["business_key"] = businessKey(rng);
        u["unit_qty"] = std::to_string(units[k].qty);
        u["unit_selling_price"] = money(units[k].price);
        // Purchase cost grows in step with the quantity; the 3 percent pack reduction applies to
        // the selling price only.
        u["unit_purchase_price"] = money(purchase * units[k].qty);
        u["is_base_unit"] = k == 0 ? 1 : 0;
        u["created_at"] = created;
        u["updated_at"] = updated;
        u["unit"] = unitObject(units[k].unitId);
        u["foc_min_qty"] = k == 0 ? "0" : "1";
        u["min_qty"] = t.loose ? "0.25" : "1";
        // The pack gets one percent more than the base unit, even when the item has no standard
        // discount.
        u["discount_perc"] = percentText(k == 0 ? standardDisc : standardDisc + 1.0);
        itemUnits.push_back(std::move(u));
    }
    p["item_units"] = std::move(itemUnits);

    {
        const GroupDef& g = kStockGroups[static_cast<std::size_t>(t.group - 1)];
        // A separate generator keyed by the group id gives the group the same key in every product
        // and takes nothing from the product's own sequence.
        Rng grng(mix(0x5706, static_cast<std::uint64_t>(g.id)));
        json::object sg;
        sg["id"] = g.id;
        sg["tenvro_id"] = 3000 + g.id;
        sg["tv_id_type"] = "stock_group";
        sg["name"] = g.name;
        sg["stock_group_id"] = nullptr;
        sg["business_key"] = businessKey(grng);
        sg["created_at"] = "2021-04-01T10:00:00.000000Z";
        sg["updated_at"] = "2024-02-20T11:45:00.000000Z";
        p["stock_group"] = std::move(sg);
    }

    // ---- dated GST rows: the rate since GST began, the 2017 revision for items it moved, and for
    // some items an announced future rate.
    json::array gsts;
    // Appends one dated rate. The id comes from the number of rows so far, so calls must follow
    // date order for ids and dates to rise together, and all calls must come before gsts is moved
    // into p.
    auto gstRow = [&](const char* from, int gst, int cess, int isDefault) {
        json::object r;
        r["id"] = id * 10 + static_cast<std::int64_t>(gsts.size()) + 1;
        r["business_key"] = businessKey(rng);
        r["stock_item_id"] = id;
        r["starting_from"] = from;
        r["gst"] = gst;
        r["cess"] = cess;
        r["is_default"] = isDefault;
        r["created_at"] = created;
        r["updated_at"] = updated;
        gsts.push_back(std::move(r));
    };
    // Exactly one row is marked default, the one holding the template's present rate. Instant
    // noodles get 18 percent from 2017-07-01 and 12 percent as default from 2017-11-15; items
    // without an old rate get a single default row from the start.
    if (t.oldGst != 0) {
        gstRow("2017-07-01", t.oldGst, t.cess, 0);
        gstRow("2017-11-15", t.gst, t.cess, 1);
    } else {
        gstRow("2017-07-01", t.gst, t.cess, 1);
    }
    // Only the first and third brand of a template get the announced rate, so the catalogue has
    // items with and without it for the same kind of goods.
    if (t.futureGst >= 0 && brandIx % 2 == 0) {
        gstRow("2030-04-01", t.futureGst, t.cess, 0);
    }
    p["item_gsts"] = std::move(gsts);

    // ---- price slabs: the wholesale price of the largest unit (retail is the unit's own price)
    json::array slabs;
    for (std::size_t s = 1; s < 2; ++s) {
        // Starts at the last unit, so one row is written, for the pack if there is one and
        // otherwise for the base unit. units is never empty, which keeps size() - 1 from wrapping
        // around.
        for (std::size_t k = units.size() - 1; k < units.size(); ++k) {
            const SlabDef& slab = kSlabs[s];
            json::object r;
            // Slab position and unit position are packed into the last two digits: product 1 with
            // a pack gives 100 + 10 + 1 + 1 = 112, and without a pack 111.
            r["id"] = id * 100 + static_cast<std::int64_t>(s * 10 + k) + 1;
            r["stock_item_id"] = id;
            r["batch_id"] = nullptr;
            r["price_slab_id"] = slab.id;
            r["unit_id"] = units[k].unitId;
            r["business_key"] = businessKey(rng);
            r["selling_price"] = money(units[k].price * slab.factor);
            r["discount_percentage"] = percentText(slab.discount);
            r["created_at"] = created;
            r["updated_at"] = updated;
            // The floor is 5 percent under the slab price. For the rice bag at 725.19 the
            // wholesale price is 681.68 and the lowest price 647.60.
            r["lowest_selling_price"] = money(units[k].price * slab.factor * 0.95);
            r["price_slab_margin"] = percentText(s == 0 ? margin : margin / 2);
            r["unit"] = unitObject(units[k].unitId);
            r["price_slab"] = priceSlabObject(slab);
            slabs.push_back(std::move(r));
        }
    }
    p["stock_item_price_slabs"] = std::move(slabs);

    p["standard_disc_percentage"] = percentText(standardDisc);
    p["individual_multiplier"] = 1;
    json::array images;
    if (index % 5 == 0) {
        images.push_back(json::value("https://images.kalvory-demo.invalid/items/" + itemCode + "-back.jpg"));
    }
    p["AdditionalImageUrl"] = std::move(images);

    // ---- free-of-charge offers: "buy 12 get 1" on some packed items
    json::array focs;
    if (t.packUnit != 0 && rng.chance(15)) {
        json::object f;
        f["id"] = id * 10 + 1;
        f["stock_item_id"] = id;
        f["unit_id"] = t.baseUnit;
        f["business_key"] = businessKey(rng);
        // The offer asks for one pack's worth of base units, so the number follows the template: 5
        // for basmati rice, 24 for cola. The free piece is the same product, which is why
        // other_item points back to it.
        f["quantity"] = std::to_string(t.packQty);
        f["free_qty"] = "1";
        f["other_item_id"] = id;
        f["other_unit_id"] = t.baseUnit;
        f["type"] = 1;
        f["other_item"] = json::object{{"id", id}, {"item_code", itemCode}, {"name", name}};
        focs.push_back(std::move(f));
    }
    p["stock_item_focs"] = std::move(focs);

    // ---- categories
    json::array cats;
    {
        json::object c;
        c["id"] = id * 10 + 1;
        c["business_key"] = businessKey(rng);
        c["stock_item_id"] = id;
        c["stock_category_id"] = t.category;
        c["created_at"] = created;
        c["updated_at"] = updated;
        c["category"] = makeCategory(categoryDef(t.category));
        cats.push_back(std::move(c));
    }
    p["stock_item_categories"] = std::move(cats);

    // ---- batches: each with its own MRP (a later batch may carry a revised MRP) and purchase
    // price, and a price row per unit (and per unit in the wholesale slab).
    json::array batches, batchUnits, batchSlabs;
    // Items without batches skip all of this, including the draws, and still get the three lists
    // below, only empty.
    if (t.batches) {
        const int batchCount = rng.chance(35) ? 2 : 1;
        // Drawn once before the loop, so the choice covers all units of the product.
        const bool slabPrices = rng.chance(25);
        for (int b = 0; b < batchCount; ++b) {
            const std::int64_t batchId = id * 10 + b + 1;
            // The second batch has an MRP 5 percent higher and a purchase price 4 percent higher
            // than the first.
            const double batchMrp = mrp * (1.0 + 0.05 * b);
            const double batchPurchase = purchase * (1.0 + 0.04 * b);
            char batchName[32];
            std::snprintf(batchName, sizeof batchName, "B%02d%02d-%03d", static_cast<int>(23 + b),
                          static_cast<int>(rng.between(1, 12)), static_cast<int>(rng.between(1, 999)));
            json::object bo;
            bo["id"] = batchId;
            bo["business_key"] = businessKey(rng);
            bo["name"] = batchName;
            bo["created_at"] = created;
            bo["updated_at"] = updated;
            bo["stock_item_id"] = id;
            bo["mrp"] = money(batchMrp);
            // The first batch is the master, and it is also the one that gets the standard
            // discount and any wholesale rows.
            bo["is_master"] = b == 0 ? 1 : 0;
            bo["purchase_price"] = money(batchPurchase);
            bo["status"] = 1;
            batches.push_back(std::move(bo));

            for (std::size_t k = 0; k < units.size(); ++k) {
                // Works back from the MRP: tax out first, then the margin. With MRP 157, 5 percent
                // GST and a margin of 5, one piece is 157 / 1.05 / 1.05 = 142.40 and a bag of five
                // 712.02. The quantity is multiplied in directly, so the 3 percent pack reduction
                // of units[k].price does not apply here.
                const double unitPrice = batchMrp / taxFactor * units[k].qty / (1.0 + margin / 100.0);
                json::object bu;
                // Extends the batch id by one more digit: batch 71 has unit rows 711 and 712. The
                // wholesale row below reuses the number in its own list.
                bu["id"] = batchId * 10 + static_cast<std::int64_t>(k) + 1;
                bu["business_key"] = businessKey(rng);
                bu["stock_item_id"] = id;
                bu["batch_id"] = batchId;
                bu["unit_id"] = units[k].unitId;
                bu["unit_selling_price"] = money(unitPrice);
                bu["batch_discount_percentage"] = percentText(b == 0 ? standardDisc : 0.0);
                bu["margin_percentage"] = percentText(margin);
                bu["created_at"] = created;
                bu["updated_at"] = updated;
                batchUnits.push_back(std::move(bu));
                // Wholesale rows exist only for the first batch, and only when the draw above
                // allowed them.
                if (!slabPrices || b != 0) {
                    continue;
                }

                json::object bs;
                bs["id"] = batchId * 10 + static_cast<std::int64_t>(k) + 1;
                bs["business_key"] = businessKey(rng);
                bs["stock_item_id"] = id;
                bs["batch_id"] = batchId;
                bs["price_slab_id"] = kSlabs[1].id;
                bs["unit_id"] = units[k].unitId;
                bs["unit_selling_price"] = money(unitPrice * kSlabs[1].factor);
                bs["margin_percentage"] = percentText(margin / 2);
                bs["batch_discount_percentage"] = percentText(kSlabs[1].discount);
                bs["created_at"] = created;
                bs["updated_at"] = updated;
                batchSlabs.push_back(std::move(bs));
            }
        }
    }
    p["stock_item_batch_price_slabs"] = std::move(batchSlabs);
    p["stock_item_batch_units"] = std::move(batchUnits);
    p["batches"] = std::move(batches);

    // ---- rack: 48 racks, 36 on the shop floor and 12 in the godown
    json::array racks;
    {
        // Each category has three neighbouring racks: category 1 uses 3 to 5 and category 12 uses
        // 36 to 38, which are the first ones in the godown. With category ids up to 14 the highest
        // is 44, so the modulo only matters if more categories are added.
        const std::uint64_t rackNo = (static_cast<std::uint64_t>(t.category) * 3 + rng.below(3)) % 48;
        json::object r;
        r["id"] = id * 10 + 1;
        r["business_key"] = businessKey(rng);
        r["stock_item_id"] = id;
        r["rack_id"] = static_cast<std::int64_t>(rackNo + 1);
        r["created_at"] = created;
        r["updated_at"] = updated;
        // Seed 0 is passed instead of the catalogue seed, so racks keep their keys even between
        // catalogues with different seeds. The id inside equals rack_id, as both are rackNo + 1.
        r["rack"] = makeRack(rackNo, 0);
        racks.push_back(std::move(r));
    }
    p["stock_item_racks"] = std::move(racks);
    return p;
}

// Products depend only on their own index, so with the same seed a smaller catalogue is the
// beginning of a larger one. With n = 0 the result is an empty array.
json::array generateCatalogue(std::uint64_t n, std::uint64_t seed) {
    json::array out;
    out.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        out.push_back(generateProduct(i, seed));
    }
    return out;
}

// Builds customer ledgers whose optional fields follow the position i, so null, text and number
// forms turn up at fixed places, while amounts and contact data are random. A count of zero or
// less gives an empty array.
json::array generateCreditParties(std::uint64_t seed, int count) {
    static constexpr std::array<const char*, 12> firstParts{"Sri Lakshmi", "Ganesh",      "Balaji",     "Annapoorna",
                                                            "Sai Krishna", "Mahalakshmi", "New Bharat", "Shree Ram",
                                                            "Kaveri",      "Vinayaka",    "Royal",      "Amman"};
    static constexpr std::array<const char*, 6> secondParts{"Stores",  "Provision Stores", "General Stores",
                                                            "Traders", "Super Mart",       "Enterprises"};
    static constexpr std::array<const char*, 6> areas{"Jayanagar",    "Basavanagudi", "Rajajinagar",
                                                      "Yeshwanthpur", "Malleswaram",  "Banashankari"};
    static constexpr std::array<const char*, 3> routes{"North Route", "South Route", "City Centre"};

    json::array out;
    for (int i = 0; i < count; ++i) {
        // The constant separates these streams from those of generateProduct(), which mixes the
        // plain seed with an index.
        Rng rng(mix(seed ^ 0x1ED6E7, static_cast<std::uint64_t>(i)));
        // Payment methods use ids from 501, so the two lists do not overlap for up to 300 parties.
        // Names repeat after 12 parties, so the id is what tells parties apart.
        const std::int64_t id = 201 + i;
        const std::string name = std::string(firstParts[static_cast<std::size_t>(i) % firstParts.size()]) + ' ' +
                                 secondParts[static_cast<std::size_t>(i / 2 + i) % secondParts.size()];
        const std::string area = areas[static_cast<std::size_t>(i) % areas.size()];

        json::object l;
        l["id"] = id;
        l["ledger_code"] = "CR" + padded(static_cast<std::uint64_t>(id), 4);
        l["name"] = name;
        l["legal_name"] = name + " Pvt Ltd";
        if (i % 5 == 4) {
            l["email"] = nullptr;
        } else {
            std::string mail;
            for (char c : name) {
                if (c != ' ') {
                    // Lower-cases ASCII letters by hand and skips spaces, so "Sri Lakshmi Stores"
                    // becomes "srilakshmistores".
                    mail += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                }
            }
            l["email"] = mail + "@example.in";
        }
        // Nine padded digits after the 9 always make ten, even when the drawn number is small.
        l["mobile_no"] = "9" + padded(rng.below(1000000000ULL), 9);
        l["address"] = std::to_string(rng.between(1, 250)) + ", " + ordinal(rng.between(1, 20)) + " Main, " + area +
                       ", Bengaluru 5600" + padded(rng.between(1, 99), 2);
        l["ImageUrl"] = nullptr;
        l["group_id"] = 26; // sundry debtors
        const int route = i % 3;
        l["route_id"] = route + 1;
        l["sub_route_id"] = route * 10 + i % 4 + 1;
        // The six digits are the fraction, so this runs from 12.88 to just under 13 and the
        // longitude from 77.50 to 77.65. Both are sent as text.
        l["latitude"] = "12." + padded(rng.between(880000, 999999), 6);
        l["longitude"] = "77." + padded(rng.between(500000, 650000), 6);
        l["route_name"] = routes[static_cast<std::size_t>(route)];
        l["sub_route_name"] = area;
        // The ERP sends the outstanding amount as a number, and as text for older ledgers.
        const double due = static_cast<double>(rng.between(0, 4500000)) / 100.0;
        if (i % 4 == 1) {
            l["due"] = money(due);
        } else if (i % 4 == 2) {
            l["due"] = 0;
        } else {
            l["due"] = due;
        }
        l["today_order"] = nullptr;
        // Every third party, starting with the first, is on the wholesale slab; the others are on
        // retail. The numbers are ids from kSlabs.
        l["price_slab_id"] = i % 3 == 0 ? 2 : 1;
        l["no_recent_order"] = i % 6 == 5;
        if (i % 3 == 2) {
            l["gst"] = nullptr; // unregistered party
        } else {
            // State code 29, five letters, four digits, one letter and "1Z" make the fourteen
            // characters that gstinCheckChar() reads, so its result has to be added after all of
            // them.
            std::string gstin = "29";
            for (int k = 0; k < 5; ++k) {
                gstin += static_cast<char>('A' + rng.below(26));
            }
            gstin += padded(rng.below(10000), 4);
            gstin += static_cast<char>('A' + rng.below(26));
            gstin += "1Z";
            gstin += gstinCheckChar(gstin);
            l["gst"] = gstin;
        }
        l["branch_id"] = 1;
        l["main_ledger_id"] = nullptr;
        l["branch"] = "Main Branch";
        l["account_number"] = nullptr;
        l["account_holder_name"] = nullptr;
        l["ifsc_code"] = nullptr;
        l["limit_amount"] = money(static_cast<double>(rng.between(1, 10)) * 25000.0);
        // Every fourth party has no category. Among the rest, even positions are retailers and odd
        // ones wholesalers, with id, name and colour all chosen by the same parity so that they
        // agree.
        if (i % 4 == 3) {
            l["category"] = nullptr;
        } else {
            l["category"] = json::object{{"id", 1 + i % 2},
                                         {"name", i % 2 == 0 ? "Retailer" : "Wholesaler"},
                                         {"color_code", i % 2 == 0 ? "#2E7D32" : "#1565C0"}};
        }
        out.push_back(std::move(l));
    }
    return out;
}

// Returns a fixed list without random draws. Each entry has the same keys as a credit party, with
// null where a field makes no sense for a payment method, so a reader can treat both as ledgers.
json::array generatePaymentMethods() {
    struct Mode {
        int id;
        const char* code;
        const char* name;
        int group;
    };
    static constexpr std::array<Mode, 6> modes{{
        {501, "PM0501", "Cash", 18},
        {502, "PM0502", "Card", 17},
        {503, "PM0503", "UPI", 17},
        {504, "PM0504", "Cheque", 17},
        {505, "PM0505", "Bank Transfer", 17},
        {506, "PM0506", "Wallet", 17},
    }};
    json::array out;
    for (const auto& m : modes) {
        json::object l;
        l["id"] = m.id;
        l["ledger_code"] = m.code;
        l["name"] = m.name;
        l["legal_name"] = m.name;
        l["email"] = nullptr;
        l["mobile_no"] = nullptr;
        l["address"] = nullptr;
        l["ImageUrl"] = nullptr;
        l["group_id"] = m.group; // cash-in-hand or bank accounts
        l["route_id"] = nullptr;
        l["sub_route_id"] = nullptr;
        l["latitude"] = nullptr;
        l["longitude"] = nullptr;
        l["route_name"] = nullptr;
        l["sub_route_name"] = nullptr;
        l["due"] = 0;
        l["today_order"] = nullptr;
        l["price_slab_id"] = nullptr;
        l["no_recent_order"] = nullptr;
        l["gst"] = nullptr;
        l["branch_id"] = 1;
        l["main_ledger_id"] = nullptr;
        l["branch"] = "Main Branch";
        // Cash is recognised by its id, 501, and is the one mode without bank details. Changing
        // that id in the table means changing it here too.
        const bool bank = m.id != 501;
        l["account_number"] = bank ? json::value("50200012345" + std::to_string(m.id)) : json::value(nullptr);
        l["account_holder_name"] = bank ? json::value("Sri Venkateswara Super Market") : json::value(nullptr);
        l["ifsc_code"] = bank ? json::value("HDFC0000523") : json::value(nullptr);
        l["limit_amount"] = nullptr;
        l["category"] = nullptr;
        out.push_back(std::move(l));
    }
    return out;
}

json::object generateCompany() {
    // Holds the first fourteen characters; the next line completes them with the computed check
    // character, so editing this text keeps the number consistent.
    std::string gstin = "29AAKFS4821M1Z";
    gstin += gstinCheckChar(gstin);
    json::object c;
    c["name"] = "Sri Venkateswara Super Market";
    c["gst"] = gstin;
    c["phone"] = "+91 80 2334 5678";
    c["address"] = "No. 14, 8th Cross, Sampige Road, Malleswaram, Bengaluru, Karnataka 560003";
    c["logo_url"] = "";
    return c;
}

} // namespace kalvory::catalogue
