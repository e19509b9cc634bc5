#pragma once

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace kalvory::test {

// Realistic catalogue products as the server sends them, about 4 KB each as compact JSON: one to
// three units with their unit records, up to three batches with batch-unit rows for every unit and
// some batch price-slab rows, a current and sometimes a future GST row, price slabs, a rack, a
// category with its group, sometimes an offer; amounts as texts, "mrp" a text or a number.
// The same seed always gives the same catalogue.
boost::json::object generateProduct(std::size_t index, std::mt19937_64& random);

// A JSON list of `count` products (ids 100001, 100002, ...), compact.
std::string generateCatalogueJson(std::size_t count, std::uint64_t seed = 42);

} // namespace kalvory::test
