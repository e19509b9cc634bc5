/*
 * Turns products into JSON and back, singly or as lists, with lists held by value or by shared
 * pointer. Single records and plain lists go straight to the shared record helpers, while the
 * shared lists are looped over here. Both text writers run through listText, which must give the
 * same list as toListJson, down to the null for an empty pointer.
 */
#include "domain/records/Product.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

Product Product::fromJson(const boost::json::object& object) { return json::readRecord<Product>(object); }

boost::json::object Product::toJson() const { return json::writeRecord(*this); }

std::vector<Product> Product::fromListJson(const boost::json::array& list) {
    return json::readRecordList<Product>(list);
}

std::vector<Product> Product::fromListJson(const boost::json::value& list) {
    return json::readRecordList<Product>(list);
}

std::vector<std::shared_ptr<const Product>> Product::fromListJsonShared(const boost::json::array& list) {
    std::vector<std::shared_ptr<const Product>> products;
    products.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // If reading an element throws, the products built so far are released and the caller gets
        // no partial list.
        products.push_back(std::make_shared<const Product>(json::readRecordAt<Product>(list, i)));
    }
    return products;
}

boost::json::array Product::toListJson(const std::vector<Product>& products) { return json::writeRecordList(products); }

boost::json::array Product::toListJson(const std::vector<std::shared_ptr<const Product>>& products) {
    boost::json::array list;
    list.reserve(products.size());
    for (const auto& product : products) {
        // An empty pointer becomes null instead of being skipped, so positions in the list match
        // those in the vector.
        list.emplace_back(product ? boost::json::value(product->toJson()) : boost::json::value(nullptr));
    }
    return list;
}

namespace {

// deref turns an entry into a pointer, which lets one loop serve both kinds of list. No products
// give "[]", and a product, an empty pointer and a product give "[a,null,b]".
template <class List, class Deref>
std::string listText(const List& products, Deref deref) {
    std::string out;
    // Catalogue products write about 4 KB each; a generous start saves most regrowth copies.
    out.reserve(products.size() * 4096 + 2);
    out += '[';
    bool first = true;
    for (const auto& entry : products) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (const Product* product = deref(entry)) {
            json::appendRecordJson(out, *product);
        } else {
            out += "null";
        }
    }
    out += ']';
    return out;
}

} // namespace

std::string Product::toListJsonText(const std::vector<Product>& products) {
    // The parameter must stay a reference: the address of a by-value copy would dangle once the
    // lambda returns.
    return listText(products, [](const Product& product) { return &product; });
}

std::string Product::toListJsonText(const std::vector<std::shared_ptr<const Product>>& products) {
    return listText(products, [](const std::shared_ptr<const Product>& product) { return product.get(); });
}

} // namespace kalvory
