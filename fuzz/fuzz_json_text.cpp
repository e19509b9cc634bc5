// Our JSON text reader and writer: any text the reader takes is written back to a text the reader
// takes again, to an equal value, and writing that value again gives the same text.

#include "FuzzCheck.h"

#include "domain/json/JsonText.h"

#include <boost/json/value.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    boost::json::value value;
    try {
        value = kalvory::parseJson(text);
    } catch (const boost::system::system_error&) {
        return 0; // not JSON: refused, as documented
    }
    const std::string written = kalvory::writeJson(value);
    boost::json::value again;
    try {
        again = kalvory::parseJson(written);
    } catch (const boost::system::system_error&) {
        FUZZ_CHECK(false, "the writer wrote a text the reader refuses");
    }
    FUZZ_CHECK(again == value, "a value changed on its way through the text");
    FUZZ_CHECK(kalvory::writeJson(again) == written, "writing the read-back value gave another text");

    // The arena reader reads the same text to the same value.
    try {
        kalvory::ArenaJson arena(text);
        FUZZ_CHECK(arena.value() == value, "the arena reader read another value");
    } catch (const boost::system::system_error&) {
        FUZZ_CHECK(false, "the arena reader refused what the reader took");
    }
    return 0;
}
