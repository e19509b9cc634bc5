#pragma once

// Reading a page of records straight from its JSON text into the records, without building the
// document's tree first: for the product pages of a catalogue download, which are nearly all of
// its bytes. It reads only what it is sure of: the plain page, every value of the kind its field
// takes. Anything else (malformed text, a value of another kind, a key given twice, a required key
// missing, a page of another shape) makes it give up without saying why, and the caller reads the
// same text with the tree reader (RecordJson.h), which accepts and refuses it with its usual
// words. So for every text the two give the same records or the same refusal; the streaming one
// is only faster.
//
// The page is the ERP's form of a paged list:
//   {"status": …, "data": {"data": [record, …], "next_page_url": …, "last_page": …}, …}
// Keys may come in any order; other keys, anywhere, are read past.

#include "domain/json/RecordJson.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvory::json {

namespace stream {

// How the reader fills one record type without knowing it: a table of its fields.
struct RecordType;

enum class SlotKind : std::uint8_t {
    Value,      // any value, given to the field's tree reader (scalars as they are, containers built)
    Text,       // the same, but a text goes straight into the field without a JSON string
    Record,     // std::optional<R>: an object is read field by field into R
    RecordList, // std::optional<std::vector<R>>: a list of objects, each read into R
};

struct FieldSlot {
    std::string_view name;
    SlotKind kind = SlotKind::Value;
    bool required = false;
    // The field's own tree reader (readKind): every value that is not streamed goes through it, so
    // the field takes exactly what readRecord would give it.
    void (*fromValue)(void* record, const boost::json::value& value) = nullptr;
    void (*fromText)(void* record, std::string_view text) = nullptr;
    // Gives the field its default (absent, empty): a record filled again starts from what it held.
    void (*reset)(void* record) = nullptr;
    // Record: makes the field present and gives the nested record (the one it held, if any);
    // RecordList: makes the field a list and gives the vector (the one it held, if any).
    void* (*begin)(void* record) = nullptr;
    const RecordType* (*element)() = nullptr;
};

struct RecordType {
    const FieldSlot* fields = nullptr;
    std::size_t count = 0;
    std::uint64_t required = 0;
    // Element `index` of a std::vector of this type, appended when the vector is shorter; an
    // element already there is filled again (see readStreamedPage).
    void* (*element)(void* vector, std::size_t index) = nullptr;
    // Drops the elements from `count` on.
    void (*truncate)(void* vector, std::size_t count) = nullptr;
};

template <class R>
const RecordType& recordType();

template <class T>
struct FieldTraits {
    static constexpr SlotKind kind = SlotKind::Value;
    static void* begin(void*) { return nullptr; }
    static const RecordType* element() { return nullptr; }
};

template <Record R>
struct FieldTraits<std::optional<R>> {
    static constexpr SlotKind kind = SlotKind::Record;
    static void* begin(void* field) {
        auto& record = *static_cast<std::optional<R>*>(field);
        return record ? &*record : &record.emplace();
    }
    static const RecordType* element() { return &recordType<R>(); }
};

template <Record R>
struct FieldTraits<std::optional<std::vector<R>>> {
    static constexpr SlotKind kind = SlotKind::RecordList;
    static void* begin(void* field) {
        auto& list = *static_cast<std::optional<std::vector<R>>*>(field);
        return list ? &*list : &list.emplace();
    }
    static const RecordType* element() { return &recordType<R>(); }
};

template <class T>
inline constexpr bool isTextKind = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;

template <class R, class D>
FieldSlot makeSlot() {
    using Field = std::remove_cvref_t<decltype(std::declval<R&>().*D::pointer)>;
    FieldSlot slot;
    slot.name = std::string_view(D::name);
    slot.kind = isTextKind<Field> ? SlotKind::Text : FieldTraits<Field>::kind;
    slot.required = detail::isRequiredKind<Field>;
    slot.fromValue = [](void* record, const boost::json::value& value) {
        readKind(static_cast<R*>(record)->*D::pointer, value);
    };
    if constexpr (isTextKind<Field>) {
        slot.fromText = [](void* record, std::string_view text) {
            Field& field = static_cast<R*>(record)->*D::pointer;
            if constexpr (std::is_same_v<Field, std::string>) {
                field.assign(text.data(), text.size());
            } else if (field) {
                field->assign(text.data(), text.size()); // the text's room is kept
            } else {
                field.emplace(text.data(), text.size());
            }
        };
    }
    slot.reset = [](void* record) { static_cast<R*>(record)->*D::pointer = Field{}; };
    slot.begin = [](void* record) { return FieldTraits<Field>::begin(&(static_cast<R*>(record)->*D::pointer)); };
    slot.element = &FieldTraits<Field>::element;
    return slot;
}

template <class R>
const RecordType& recordType() {
    static const auto fieldSlots = [] {
        std::array<FieldSlot, boost::mp11::mp_size<detail::Members<R>>::value> table{};
        std::size_t i = 0;
        boost::mp11::mp_for_each<detail::Members<R>>(
            [&](auto member) { table[i++] = makeSlot<R, decltype(member)>(); });
        return table;
    }();
    static_assert(boost::mp11::mp_size<detail::Members<R>>::value <= 64, "the seen-field mask holds 64 fields");
    static const RecordType type = [] {
        RecordType t;
        t.fields = fieldSlots.data();
        t.count = fieldSlots.size();
        for (std::size_t i = 0; i < fieldSlots.size(); ++i) {
            if (fieldSlots[i].required) {
                t.required |= std::uint64_t{1} << i;
            }
        }
        t.element = [](void* vector, std::size_t index) -> void* {
            auto& list = *static_cast<std::vector<R>*>(vector);
            return index < list.size() ? &list[index] : &list.emplace_back();
        };
        t.truncate = [](void* vector, std::size_t count) {
            auto& list = *static_cast<std::vector<R>*>(vector);
            list.erase(list.begin() + std::ptrdiff_t(std::min(count, list.size())), list.end());
        };
        return t;
    }();
    return type;
}

// What a page held besides its records, each as its value (built with the default storage);
// none when the key was absent.
struct PageParts {
    std::optional<boost::json::value> status;      // the envelope's
    std::optional<boost::json::value> nextPageUrl; // the page's
    std::optional<boost::json::value> lastPage;    // the page's
};

// Reads the page into `records` (a std::vector of `type`'s records, filled again from the start
// when it holds some). False when the text is not one the reader is sure of (see above); `records`
// and `parts` are then of no use, but `records` may be filled again.
bool readPage(std::string_view text, const RecordType& type, void* records, PageParts& parts);

} // namespace stream

template <Record R>
struct StreamedPage {
    std::vector<R> records;
    stream::PageParts parts;
};

// Reads the page of R records in `text` into `page`; false when it must be read by the tree
// reader instead. The records `page` already holds are filled again rather than made anew, each
// field set or reset to its default, so that one page's records, read into those of the page
// before, keep most of their texts' and lists' memory: the allocator's work was a fifth of a sync.
template <Record R>
bool readStreamedPage(std::string_view text, StreamedPage<R>& page) {
    page.parts = {};
    return stream::readPage(text, stream::recordType<R>(), &page.records, page.parts);
}

// The same into a new page; none when it must be read by the tree reader.
template <Record R>
std::optional<StreamedPage<R>> readStreamedPage(std::string_view text) {
    std::optional<StreamedPage<R>> page(std::in_place);
    if (!readStreamedPage(text, *page)) {
        page.reset();
    }
    return page;
}

} // namespace kalvory::json
