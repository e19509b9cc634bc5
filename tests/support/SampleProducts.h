#pragma once

#include <string>

namespace kalvory::test {

// A product as the server sends it with every nested list and object filled: two units (one with
// an object as "uqc"), a current and a future tax row, a price slab, an offer carrying the free
// item under "other_item", a category with its group, batch price slabs, three batch-unit rows over
// two batches, a rack. Amounts of nested rows and "mrp" are texts; "stock" is 12.5.
// Every record lists all its keys, in the records' own order, so that apart from "other_item" the
// records write exactly this object back.
std::string fullProductJson();

// A product with only scalar fields and "AdditionalImageUrl": [] (no units, batches or tax rows);
// "mrp" is the number 160.
std::string plainProductJson();

// A list of three products: full, plain, and full again with id 1003.
std::string productListJson();

} // namespace kalvory::test
