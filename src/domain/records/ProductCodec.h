#pragma once

#include "domain/records/Product.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvory {

// Bytes that are not a product record in the compact form (cut short, a length past the end,
// a flag that is neither 0 nor 1, bytes left over).
class RecordCodecError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A product in a compact binary form of our own, for the cached catalogue: every field in the
// order the record lists them, integers as variable-length numbers, texts with their length in
// front (a business key or a time stamp in its exact usual form packed as numbers, and written
// back character for character), doubles as their eight bytes (bit for bit), JSON values of any
// kind as their JSON text.
// About a third of the record's JSON text, and decoded without building a JSON tree.
namespace productcodec {

void append(std::string& out, const Product& product);
// Throws RecordCodecError when `bytes` is not exactly one record.
Product read(std::string_view bytes);

// Changes whenever the field lists of Product or of any record inside it change (names, order,
// types), so that a cache written by another build is recognised as foreign.
std::uint64_t layoutFingerprint();

// FNV-1a over the bytes, for checksums of the cached catalogue's parts.
std::uint64_t checksum(std::string_view bytes, std::uint64_t seed = 0xcbf29ce484222325ULL);

} // namespace productcodec

} // namespace kalvory
