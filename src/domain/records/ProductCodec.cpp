/*
 * Turns a product and its nested rows into compact bytes and back, and fingerprints the layout
 * those bytes follow. Three recursive walks share one shape: put writes, get reads and
 * describeLayout spells out the types, each picking its branch by field type at compile time and
 * stepping through records in the order of their Boost.Describe lists. The bytes carry no field
 * names, so writing and reading must agree branch for branch. Reading goes through a
 * bounds-checked cursor that throws RecordCodecError on damage. The same checksum that hashes the
 * layout text is offered to callers for their own bytes.
 */
#include "domain/records/ProductCodec.h"

#include "domain/json/JsonText.h"

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace kalvory::productcodec {

namespace {

// True for a struct listed with BOOST_DESCRIBE_STRUCT; a nested record without that list ends at
// the static_assert in put, get and describeLayout.
template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Inner = T;
};

// ---- writing ---------------------------------------------------------------------------------

// Into `at`, which has room for ten bytes; gives the end. Written whole and appended once: a byte
// at a time, the string's size checks were a good part of encoding a catalogue.
char* varintAt(char* at, std::uint64_t v) {
    // Seven bits go into each byte, lowest first, and the high bit says that another byte follows:
    // 300 becomes 0xAC 0x02, and 0 is the single byte 0x00.
    while (v >= 0x80) {
        *at++ = static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    *at++ = static_cast<char>(v);
    return at;
}

void putVarint(std::string& out, std::uint64_t v) {
    // 64 bits at seven per byte need at most ten bytes.
    char buffer[10];
    out.append(buffer, varintAt(buffer, v));
}

// A text field's first number says how it is stored: its length times four for the text as it is,
// or one of these for the two forms that fill most of a catalogue's records (a business key and a
// time stamp on nearly every nested record), kept as numbers and written back character for
// character. Only the exact forms are packed, so every text comes back as it was.
enum TextForm : std::uint64_t {
    // The low two bits tell the forms apart: a length times four leaves them 0, while the packed
    // forms are the bare numbers 1 to 3. These numbers are part of the stored bytes, and
    // layoutFingerprint covers only field lists, so renumbering them does not change it.
    Plain = 0,
    Uuid = 1,          // 8-4-4-4-12 lower-case hex digits: 16 bytes
    Stamp = 2,         // "YYYY-MM-DDTHH:MM:SS.000000Z": the fourteen digits as one number
    StampFraction = 3, // the same with other digits after the point: the fraction follows
};

// A 'd' stands for a digit. getText copies this shape and fills it in, so its separators must stay
// at the positions packStamp tests.
constexpr std::string_view kStampShape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
constexpr std::size_t kUuidLength = 36;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Upper-case digits give -1 on purpose: getText writes lower case only, so a UUID holding any
// upper-case digit has to be stored as plain text to come back unchanged.
constexpr int hexValue(char c) { return isDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }
bool isUuidDash(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// The lower-case hex digits' values, -1 for every other byte.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[std::size_t(c)] = std::int8_t(hexValue(char(c)));
    }
    return table;
}();

// The 16 bytes of a UUID text in its exact form, checked and packed in one pass; false when it is
// not one.
bool packUuid(std::string_view text, char* bytes) {
    // The length is tested first, which makes every fixed index below valid.
    if (text.size() != kUuidLength || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    // Where each byte's two digits start.
    static constexpr std::array<std::uint8_t, 16> kDigitPairs{0,  2,  4,  6,  9,  11, 14, 16,
                                                              19, 21, 24, 26, 28, 30, 32, 34};
    // Gathers the sign of every digit's value, so the loop runs without an early exit. Valid
    // values are 0 to 15, and a single -1 sets the sign bit for good.
    int bad = 0;
    for (std::size_t b = 0; b < kDigitPairs.size(); ++b) {
        const int high = kHexValues[static_cast<unsigned char>(text[kDigitPairs[b]])];
        const int low = kHexValues[static_cast<unsigned char>(text[kDigitPairs[b] + 1])];
        bad |= high | low; // negative once any is no digit
        // The digits "3f" give 0x3F. The output is written even for a text that turns out to be no
        // UUID, so it means something only when the result is true.
        bytes[b] = static_cast<char>((high << 4) | (low & 0xF));
    }
    return bad >= 0;
}

// A time stamp in its exact form as its fourteen digits and its fraction; false when it is not one.
bool packStamp(std::string_view text, std::uint64_t& digits, std::uint64_t& fraction) {
    // Checks only the separators here and the digits below, not the calendar: a month of 13 packs
    // too and comes back as it was.
    if (text.size() != kStampShape.size() || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[26] != 'Z') {
        return false;
    }
    static constexpr std::array<std::uint8_t, 14> kDigits{0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    unsigned bad = 0;
    digits = 0;
    for (const std::uint8_t at : kDigits) {
        // Unsigned arithmetic turns a character below '0' into a huge number, so the one test
        // against 9 catches bytes on both sides of the digits.
        const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned('0');
        bad |= digit > 9 ? 1u : 0u;
        digits = digits * 10 + digit;
    }
    fraction = 0;
    for (std::size_t at = 20; at < 26; ++at) {
        const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned('0');
        bad |= digit > 9 ? 1u : 0u;
        fraction = fraction * 10 + digit;
    }
    return bad == 0;
}

void putText(std::string& out, std::string_view text) {
    // Big enough for either packed form: a UUID takes 17 bytes, a time stamp at most 1 + 7 + 3 =
    // 11.
    char packed[32];
    if (packUuid(text, packed + 1)) {
        // Written directly as one byte, which is also its varint because it is below 0x80; getText
        // reads it as such.
        packed[0] = static_cast<char>(Uuid);
        out.append(packed, 17);
        return;
    }
    std::uint64_t digits = 0, fraction = 0;
    if (packStamp(text, digits, fraction)) {
        // A zero fraction is left out and the form alone says so: "2024-01-05T10:20:30.000000Z" is
        // stored as 2 followed by the number 20240105102030.
        char* end = varintAt(packed, fraction == 0 ? Stamp : StampFraction);
        end = varintAt(end, digits);
        if (fraction != 0) {
            end = varintAt(end, fraction);
        }
        out.append(packed, end);
        return;
    }
    // A text of five bytes starts with the number 20; an empty one is the single byte 0.
    putVarint(out, (std::uint64_t{text.size()} << 2) | Plain);
    out.append(text);
}

// Declared ahead because put and putRecord call each other for nested records.
template <class T>
void put(std::string& out, const T& value);

template <Described R>
void putRecord(std::string& out, const R& record) {
    using Members = boost::describe::describe_members<R, boost::describe::mod_public>;
    // Follows the describe list, not the declaration order. getRecord walks the same list, which
    // is how a value finds its field again.
    boost::mp11::mp_for_each<Members>([&](auto member) { put(out, record.*member.pointer); });
}

template <class T>
void put(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        // Zig-zag, so that small negative numbers stay short too.
        putVarint(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    } else if constexpr (std::is_same_v<T, double>) {
        // Copying the bytes keeps NaN patterns and negative zero exact, in the machine's own byte
        // order.
        char bytes[sizeof(double)];
        std::memcpy(bytes, &value, sizeof bytes);
        out.append(bytes, sizeof bytes);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? '\1' : '\0';
    } else if constexpr (std::is_same_v<T, std::string>) {
        putText(out, value);
    } else if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::array>) {
        // Written beside the record first, for its length; the buffer is kept between records.
        thread_local std::string json;
        json.clear();
        if constexpr (std::is_same_v<T, boost::json::value>) {
            appendJson(json, value);
        } else {
            appendJson(json, boost::json::value(value));
        }
        putVarint(out, json.size());
        out.append(json);
    } else if constexpr (IsOptional<T>::value) {
        // None is the single byte 0, while a present empty text is 1 followed by 0, so the two
        // stay distinct.
        out += value ? '\1' : '\0';
        if (value) {
            put(out, *value);
        }
    } else if constexpr (IsVector<T>::value) {
        putVarint(out, value.size());
        for (const auto& element : value) {
            put(out, element);
        }
    } else if constexpr (Described<T>) {
        putRecord(out, value);
    } else {
        // The condition depends on T, so it fires only when a field of an unhandled type is
        // instantiated. A new kind needs a branch here, in get and in describeLayout.
        static_assert(sizeof(T) == 0, "a field kind the compact product form does not know");
    }
}

// ---- reading ---------------------------------------------------------------------------------

class Reader {
public:
    // Keeps pointers into the given bytes without copying them, so they must outlive the reader.
    explicit Reader(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool atEnd() const { return m_p == m_end; }

    std::uint8_t byte() {
        if (m_p == m_end) {
            fail("the record is cut short");
        }
        return static_cast<std::uint8_t>(*m_p++);
    }

    bool flag() {
        const std::uint8_t b = byte();
        if (b > 1) {
            fail("a presence flag is neither 0 nor 1");
        }
        return b == 1;
    }

    std::uint64_t varint() {
        std::uint64_t v = 0;
        // Shifts run from 0 to 63, which allows ten bytes, the longest that varintAt writes; a
        // tenth byte that still announces another one ends in the failure below.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                return v;
            }
        }
        fail("a number is too long");
    }

    std::string_view bytes(std::uint64_t n) {
        // Compared with what is left before the pointer moves, so a huge damaged length can
        // neither wrap the pointer nor be narrowed.
        if (n > static_cast<std::uint64_t>(m_end - m_p)) {
            fail("a length runs past the end of the record");
        }
        // The view points into the record itself; callers copy or parse what they keep.
        const std::string_view out(m_p, static_cast<std::size_t>(n));
        m_p += n;
        return out;
    }

    [[noreturn]] static void fail(const char* what) { throw RecordCodecError(std::string("Product record: ") + what); }

private:
    const char* m_p;
    const char* m_end;
};

template <class T>
void get(Reader& in, T& value);

void getText(Reader& in, std::string& value) {
    const std::uint64_t form = in.varint();
    // A number with nonzero low bits must be exactly 1, 2 or 3. For example, 5 has the low bits of
    // Uuid but is refused.
    if ((form & 3) != Plain && form > StampFraction) {
        Reader::fail("a text's form is not one this build writes");
    }
    switch (form & 3) {
    case Plain: {
        const std::string_view text = in.bytes(form >> 2);
        value.assign(text.data(), text.size());
        return;
    }
    case Uuid: {
        const std::string_view bytes = in.bytes(16);
        static constexpr char hex[] = "0123456789abcdef";
        // The text starts as 36 dashes and the loop replaces all but the four real ones. Here b
        // counts digits, not bytes: b / 2 picks the byte, and an even b takes its high half.
        value.assign(kUuidLength, '-');
        for (std::size_t i = 0, b = 0; i < kUuidLength; ++i) {
            if (!isUuidDash(i)) {
                const auto byte = static_cast<std::uint8_t>(bytes[b / 2]);
                value[i] = hex[b % 2 ? (byte & 15) : (byte >> 4)];
                ++b;
            }
        }
        return;
    }
    default: {
        std::uint64_t digits = in.varint();
        const std::uint64_t fraction = form == StampFraction ? in.varint() : 0;
        // Larger numbers would not fit the fourteen and six places, and their leading digits would
        // be lost silently.
        if (digits > 99999999999999ULL || fraction > 999999) {
            Reader::fail("a time stamp is out of range");
        }
        value.assign(kStampShape);
        // Filled from the right, so the lowest digit comes off first and leading zeros appear by
        // themselves; the fraction works alike, with 1200 giving "001200".
        for (std::size_t i = 19; i-- > 0;) {
            if (value[i] == 'd') {
                value[i] = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
        }
        std::uint64_t f = fraction;
        for (std::size_t i = 26; i-- > 20;) {
            value[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        return;
    }
    }
}

template <Described R>
void getRecord(Reader& in, R& record) {
    using Members = boost::describe::describe_members<R, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) { get(in, record.*member.pointer); });
}

template <class T>
void get(Reader& in, T& value) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        const std::uint64_t z = in.varint();
        // Undoes the zig-zag: an even number is z / 2, an odd one has all bits flipped after
        // halving. So 3 becomes 1 and then -2.
        value = static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
    } else if constexpr (std::is_same_v<T, double>) {
        const std::string_view b = in.bytes(sizeof(double));
        std::memcpy(&value, b.data(), sizeof(double));
    } else if constexpr (std::is_same_v<T, bool>) {
        value = in.flag();
    } else if constexpr (std::is_same_v<T, std::string>) {
        getText(in, value);
    } else if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::array>) {
        boost::json::value parsed;
        try {
            // The length and the bytes are read inside the try as well, so a record cut short at
            // this point is also reported as invalid JSON.
            parsed = parseJson(in.bytes(in.varint()));
        } catch (const std::exception&) {
            Reader::fail("a JSON value is not valid JSON");
        }
        if constexpr (std::is_same_v<T, boost::json::array>) {
            if (!parsed.is_array()) {
                Reader::fail("a JSON list is not a list");
            }
            value = std::move(parsed.get_array());
        } else {
            value = std::move(parsed);
        }
    } else if constexpr (IsOptional<T>::value) {
        if (in.flag()) {
            // A default value is created first and then read in place.
            value.emplace();
            get(in, *value);
        } else {
            value.reset();
        }
    } else if constexpr (IsVector<T>::value) {
        const std::uint64_t n = in.varint();
        value.clear();
        // Every element takes at least one byte: a count past what is left is damage, not a
        // reason to reserve gigabytes.
        for (std::uint64_t i = 0; i < n; ++i) {
            // Grows one element at a time, so a false count fails in the reader once the bytes run
            // out.
            value.emplace_back();
            get(in, value.back());
        }
    } else if constexpr (Described<T>) {
        getRecord(in, value);
    } else {
        static_assert(sizeof(T) == 0, "a field kind the compact product form does not know");
    }
}

// ---- layout fingerprint ----------------------------------------------------------------------

template <class T>
void describeLayout(std::string& out);

// For Product the text begins "{id:?i64;item_code:?text;name:?text;mrp:?json;". The braces mark
// where a nested record ends, so moving a field from an inner record to the outer one changes the
// text.
template <Described R>
void describeRecordLayout(std::string& out) {
    using Members = boost::describe::describe_members<R, boost::describe::mod_public>;
    out += '{';
    boost::mp11::mp_for_each<Members>([&](auto member) {
        out += member.name;
        out += ':';
        using Field = std::remove_cvref_t<decltype(std::declval<R&>().*member.pointer)>;
        describeLayout<Field>(out);
        out += ';';
    });
    out += '}';
}

template <class T>
void describeLayout(std::string& out) {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        // These type words go only into the fingerprint, never into a record; changing one makes
        // existing caches look foreign.
        out += "i64";
    } else if constexpr (std::is_same_v<T, double>) {
        out += "f64";
    } else if constexpr (std::is_same_v<T, bool>) {
        out += "bool";
    } else if constexpr (std::is_same_v<T, std::string>) {
        out += "text";
    } else if constexpr (std::is_same_v<T, boost::json::value>) {
        out += "json";
    } else if constexpr (std::is_same_v<T, boost::json::array>) {
        out += "jsonlist";
    } else if constexpr (IsOptional<T>::value) {
        out += '?';
        describeLayout<typename IsOptional<T>::Inner>(out);
    } else if constexpr (IsVector<T>::value) {
        out += '[';
        describeLayout<typename IsVector<T>::Inner>(out);
        out += ']';
    } else if constexpr (Described<T>) {
        describeRecordLayout<T>(out);
    } else {
        static_assert(sizeof(T) == 0, "a field kind the compact product form does not know");
    }
}

} // namespace

// Writes no length or end mark, so a caller storing several records must keep their boundaries
// itself; read accepts exactly one.
void append(std::string& out, const Product& product) { putRecord(out, product); }

Product read(std::string_view bytes) {
    Reader in(bytes);
    Product product;
    getRecord(in, product);
    if (!in.atEnd()) {
        Reader::fail("bytes are left over after the record");
    }
    return product;
}

std::uint64_t layoutFingerprint() {
    // Worked out on the first call and kept, since the layout is fixed at compile time.
    static const std::uint64_t fingerprint = [] {
        std::string layout;
        describeLayout<Product>(layout);
        return checksum(layout);
    }();
    return fingerprint;
}

std::uint64_t checksum(std::string_view bytes, std::uint64_t seed) {
    // FNV-1a taken eight bytes at a time: fast enough to check the start-up parts of a large
    // catalogue at every start; it finds damage, it is no defence against tampering.
    constexpr std::uint64_t prime = 0x100000001b3ULL;
    std::uint64_t h = seed;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint64_t word;
        // Copied because p need not be aligned for a 64-bit read.
        std::memcpy(&word, p, 8);
        h = (h ^ word) * prime;
        // Multiplication carries changes only towards higher bits; this folds them back down so
        // that they reach the whole word.
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    // The remaining zero to seven bytes go in singly: 11 bytes make one word and three single
    // steps.
    while (n > 0) {
        h = (h ^ static_cast<std::uint8_t>(*p++)) * prime;
        --n;
    }
    // The final fold means that passing one result as the next seed does not, in general, give the
    // checksum of the joined bytes.
    return h ^ (h >> 32);
}

} // namespace kalvory::productcodec
