#include "domain/json/RecordStream.h"

#include "domain/json/PreciseNumber.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value_stack.hpp>

#include <bit>
#include <exception>
#include <string>

namespace kalvory::json::stream {

namespace {

// Where the value being read goes. The reader keeps one frame per open object or list.
enum class FrameKind : std::uint8_t {
    Document, // before the envelope: the value must be an object
    Envelope, // the answer's object
    Page,     // its "data" object
    List,     // a list of records (the page's records, or a record's list field)
    Record,   // one record's object
    Skip,     // a value nobody reads, walked past (still checked by the parser)
    Capture,  // a value built as a tree for a field's tree reader, or for the page's parts
};

// What a key of the envelope or the page names.
enum class Part : std::uint8_t { None, Status, Data, NextPageUrl, LastPage };

struct Frame {
    FrameKind kind;
    const RecordType* type = nullptr; // List: the elements'; Record: its own
    void* target = nullptr;           // List: the std::vector; Record: the record
    std::uint64_t seen = 0;           // Record: the fields given so far; Envelope/Page: the parts
    std::size_t field = 0;            // Record: the field of the pending key (count: unknown)
    std::size_t next = 0;             // Record: where the next key is looked for first
    Part part = Part::None;           // Envelope/Page: the part of the pending key
    std::size_t depth = 0;            // Skip/Capture: containers open inside it; List: elements so far
};

// Set to stop the parser when the text is not one this reader is sure of; any error code does.
const boost::system::error_code& giveUp() {
    static const boost::system::error_code code = boost::json::error::syntax;
    return code;
}

class PageHandler {
public:
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    using ErrorCode = boost::system::error_code;
    using View = boost::json::string_view;

    PageHandler(const RecordType& type, void* records, PageParts& parts)
        : m_type(type), m_records(records), m_parts(parts) {
        m_frames.reserve(16);
        m_frames.push_back(Frame{FrameKind::Document});
    }

    bool on_document_begin(ErrorCode&) { return true; }
    bool on_document_end(ErrorCode& ec) { return m_frames.size() == 1 && m_finished ? true : fail(ec); }

    bool on_object_begin(ErrorCode& ec) {
        return guarded(ec, [&] { return beginContainer(true); });
    }
    bool on_object_end(std::size_t n, ErrorCode& ec) {
        return guarded(ec, [&] { return endContainer(true, n); });
    }
    bool on_array_begin(ErrorCode& ec) {
        return guarded(ec, [&] { return beginContainer(false); });
    }
    bool on_array_end(std::size_t n, ErrorCode& ec) {
        return guarded(ec, [&] { return endContainer(false, n); });
    }

    bool on_key_part(View s, std::size_t, ErrorCode&) {
        if (top().kind == FrameKind::Capture) {
            m_stack.push_chars(s);
        } else if (top().kind != FrameKind::Skip) {
            m_text.append(s.data(), s.size());
        }
        return true;
    }
    bool on_key(View s, std::size_t, ErrorCode& ec) {
        Frame& frame = top();
        if (frame.kind == FrameKind::Capture) {
            m_stack.push_key(s);
            return true;
        }
        if (frame.kind == FrameKind::Skip) {
            return true;
        }
        return guarded(ec, [&] { return key(frame, whole(s)); });
    }

    bool on_string_part(View s, std::size_t, ErrorCode&) {
        if (top().kind == FrameKind::Capture) {
            m_stack.push_chars(s);
        } else if (top().kind != FrameKind::Skip) {
            m_text.append(s.data(), s.size());
        }
        return true;
    }
    bool on_string(View s, std::size_t, ErrorCode& ec) {
        Frame& frame = top();
        if (frame.kind == FrameKind::Capture) {
            m_stack.push_string(s);
            return true;
        }
        if (frame.kind == FrameKind::Skip) {
            return true;
        }
        return guarded(ec, [&] {
            const std::string_view text = whole(s);
            if (frame.kind == FrameKind::Record) {
                if (frame.field == frame.type->count) {
                    return true; // a key the record does not list
                }
                const FieldSlot& slot = frame.type->fields[frame.field];
                if (slot.kind == SlotKind::Text) {
                    slot.fromText(frame.target, text);
                    return true;
                }
            }
            return scalar(boost::json::value(boost::json::string_view(text.data(), text.size())));
        });
    }

    bool on_number_part(View s, ErrorCode&) {
        m_number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, View, ErrorCode& ec) {
        m_number.clear();
        return value(ec, i);
    }
    bool on_uint64(std::uint64_t u, View, ErrorCode& ec) {
        m_number.clear();
        return value(ec, u);
    }
    bool on_double(double d, View s, ErrorCode& ec) {
        const std::optional<double> precise = detail::preciseDouble(d, s, m_number);
        if (!precise) {
            return fail(ec); // refused by the tree reader, in its words
        }
        return value(ec, *precise);
    }
    bool on_bool(bool b, ErrorCode& ec) { return value(ec, b); }
    bool on_null(ErrorCode& ec) { return value(ec, nullptr); }
    bool on_comment_part(View, ErrorCode&) { return true; }
    bool on_comment(View, ErrorCode&) { return true; }

private:
    Frame& top() { return m_frames.back(); }

    static bool fail(ErrorCode& ec) {
        ec = giveUp();
        return false;
    }

    // A field's tree reader refuses a value by throwing: the tree reader must say so, not this one.
    template <class Step>
    bool guarded(ErrorCode& ec, Step step) {
        try {
            if (step()) {
                return true;
            }
        } catch (const std::exception&) {
        }
        return fail(ec);
    }

    // The last part of a key or text, joined to its earlier parts when it came in pieces.
    std::string_view whole(View last) {
        if (m_text.empty()) {
            return std::string_view(last.data(), last.size());
        }
        m_text.append(last.data(), last.size());
        m_joined.swap(m_text);
        m_text.clear();
        return m_joined;
    }

    template <class Scalar>
    bool value(ErrorCode& ec, Scalar v) {
        Frame& frame = top();
        if (frame.kind == FrameKind::Capture) {
            pushScalar(v);
            return true;
        }
        if (frame.kind == FrameKind::Skip) {
            return true;
        }
        return guarded(ec, [&] { return scalar(boost::json::value(v)); });
    }

    void pushScalar(std::int64_t v) { m_stack.push_int64(v); }
    void pushScalar(std::uint64_t v) { m_stack.push_uint64(v); }
    void pushScalar(double v) { m_stack.push_double(v); }
    void pushScalar(bool v) { m_stack.push_bool(v); }
    void pushScalar(std::nullptr_t) { m_stack.push_null(); }

    // A scalar value where the top frame (neither Skip nor Capture) expects one.
    bool scalar(const boost::json::value& v) {
        Frame& frame = top();
        switch (frame.kind) {
        case FrameKind::Envelope:
        case FrameKind::Page:
            return partValue(frame, v);
        case FrameKind::Record:
            if (frame.field == frame.type->count) {
                return true; // a key the record does not list
            }
            // A nested record or list may be null; any other scalar is the tree reader's to refuse.
            frame.type->fields[frame.field].fromValue(frame.target, v);
            return true;
        default:
            return false; // the document, a list of records: not a scalar
        }
    }

    bool partValue(Frame& frame, const boost::json::value& v) {
        switch (frame.part) {
        case Part::Status:
            m_parts.status = v;
            return true;
        case Part::NextPageUrl:
            m_parts.nextPageUrl = v;
            return true;
        case Part::LastPage:
            m_parts.lastPage = v;
            return true;
        case Part::Data:
            return false; // not an object, not a list: the tree reader says which
        case Part::None:
            return true;
        }
        return false;
    }

    void startCapture() {
        m_stack.reset();
        m_frames.push_back(Frame{FrameKind::Capture});
        top().depth = 1;
    }

    void startSkip() {
        m_frames.push_back(Frame{FrameKind::Skip});
        top().depth = 1;
    }

    bool beginContainer(bool object) {
        Frame& frame = top();
        switch (frame.kind) {
        case FrameKind::Skip:
        case FrameKind::Capture:
            ++frame.depth;
            return true;
        case FrameKind::Document:
            if (!object || m_finished) {
                return false;
            }
            m_frames.push_back(Frame{FrameKind::Envelope});
            return true;
        case FrameKind::Envelope:
            if (frame.part == Part::Data) {
                if (!object) {
                    return false;
                }
                m_frames.push_back(Frame{FrameKind::Page});
                return true;
            }
            if (frame.part == Part::Status) {
                startCapture();
                return true;
            }
            startSkip();
            return true;
        case FrameKind::Page:
            if (frame.part == Part::Data) {
                if (object) {
                    return false;
                }
                m_frames.push_back(Frame{FrameKind::List, &m_type, m_records});
                return true;
            }
            if (frame.part == Part::NextPageUrl || frame.part == Part::LastPage) {
                startCapture();
                return true;
            }
            startSkip();
            return true;
        case FrameKind::List: {
            if (!object) {
                return false;
            }
            const RecordType* type = frame.type;
            void* element = type->element(frame.target, frame.depth++);
            m_frames.push_back(Frame{FrameKind::Record, type, element});
            return true;
        }
        case FrameKind::Record: {
            if (frame.field == frame.type->count) {
                startSkip();
                return true;
            }
            const FieldSlot& slot = frame.type->fields[frame.field];
            if (slot.kind == SlotKind::Record && object) {
                m_frames.push_back(Frame{FrameKind::Record, slot.element(), slot.begin(frame.target)});
                return true;
            }
            if (slot.kind == SlotKind::RecordList && !object) {
                m_frames.push_back(Frame{FrameKind::List, slot.element(), slot.begin(frame.target)});
                return true;
            }
            if (slot.kind == SlotKind::Record || slot.kind == SlotKind::RecordList) {
                return false; // the wrong kind of container: the tree reader's refusal
            }
            startCapture();
            return true;
        }
        }
        return false;
    }

    bool endContainer(bool object, std::size_t n) {
        Frame& frame = top();
        switch (frame.kind) {
        case FrameKind::Skip:
            if (--frame.depth == 0) {
                m_frames.pop_back();
            }
            return true;
        case FrameKind::Capture:
            if (object) {
                m_stack.push_object(n);
            } else {
                m_stack.push_array(n);
            }
            if (--frame.depth > 0) {
                return true;
            }
            m_frames.pop_back();
            return captured(m_stack.release());
        case FrameKind::Record: {
            const RecordType& type = *frame.type;
            if ((frame.seen & type.required) != type.required) {
                return false; // a required key is missing
            }
            // What the record held before and this object does not give goes back to its default.
            const std::uint64_t all = type.count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << type.count) - 1;
            for (std::uint64_t unseen = ~frame.seen & all; unseen != 0; unseen &= unseen - 1) {
                type.fields[std::size_t(std::countr_zero(unseen))].reset(frame.target);
            }
            m_frames.pop_back();
            return true;
        }
        case FrameKind::List:
            frame.type->truncate(frame.target, frame.depth);
            m_frames.pop_back();
            return true;
        case FrameKind::Page:
            if ((frame.seen & (1u << unsigned(Part::Data))) == 0) {
                return false; // no records
            }
            m_frames.pop_back();
            return true;
        case FrameKind::Envelope:
            if ((frame.seen & (1u << unsigned(Part::Data))) == 0) {
                return false;
            }
            m_frames.pop_back();
            m_finished = true;
            return true;
        case FrameKind::Document:
            return false;
        }
        return false;
    }

    // A whole value built for the frame now on top.
    bool captured(const boost::json::value& v) {
        Frame& frame = top();
        if (frame.kind == FrameKind::Record) {
            frame.type->fields[frame.field].fromValue(frame.target, v);
            return true;
        }
        return partValue(frame, v);
    }

    bool key(Frame& frame, std::string_view name) {
        switch (frame.kind) {
        case FrameKind::Envelope:
            frame.part = name == "status" ? Part::Status : name == "data" ? Part::Data : Part::None;
            return notedOnce(frame);
        case FrameKind::Page:
            frame.part = name == "data"            ? Part::Data
                         : name == "next_page_url" ? Part::NextPageUrl
                         : name == "last_page"     ? Part::LastPage
                                                   : Part::None;
            return notedOnce(frame);
        case FrameKind::Record: {
            // Keys usually come in the record's order: the search starts just after the last match.
            const RecordType& type = *frame.type;
            std::size_t found = type.count;
            for (std::size_t step = 0; step < type.count; ++step) {
                std::size_t candidate = frame.next + step;
                if (candidate >= type.count) {
                    candidate -= type.count;
                }
                if (type.fields[candidate].name == name) {
                    found = candidate;
                    break;
                }
            }
            frame.field = found;
            if (found == type.count) {
                return true;
            }
            frame.next = found + 1 == type.count ? 0 : found + 1;
            const std::uint64_t bit = std::uint64_t{1} << found;
            if (frame.seen & bit) {
                return false; // a key given twice: which one counts is the tree reader's business
            }
            frame.seen |= bit;
            return true;
        }
        default:
            return false;
        }
    }

    // A part named twice is left to the tree reader.
    static bool notedOnce(Frame& frame) {
        if (frame.part == Part::None) {
            return true;
        }
        const std::uint64_t bit = std::uint64_t{1} << unsigned(frame.part);
        if (frame.seen & bit) {
            return false;
        }
        frame.seen |= bit;
        return true;
    }

    const RecordType& m_type;
    void* m_records;
    PageParts& m_parts;
    std::vector<Frame> m_frames;
    bool m_finished = false;
    boost::json::value_stack m_stack;
    std::string m_text;
    std::string m_joined;
    std::string m_number;
};

} // namespace

bool readPage(std::string_view text, const RecordType& type, void* records, PageParts& parts) {
    // The tree reader's limits, so that what it refuses for depth is given up on here too.
    boost::json::parse_options options;
    options.max_depth = 64;
    boost::json::basic_parser<PageHandler> parser(options, type, records, parts);
    boost::system::error_code error;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), error);
    return !error && used == text.size();
}

} // namespace kalvory::json::stream
