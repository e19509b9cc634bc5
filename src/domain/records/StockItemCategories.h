/*
 * Models an item's category link as three records nested by value: the membership row holds a
 * category, which holds its group. Product keeps a list of the rows, so packing a product walks
 * all three levels. Each level needs its own describe list, and an inner struct must be complete
 * before the one that holds it, which fixes their order here.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// A group of stock categories.
struct StockCategoryGroup {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::string> name;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::int64_t> show_in_filter;

    static StockCategoryGroup fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockCategoryGroup&) const = default;
};

// Adding, renaming or reordering an entry changes the product layout fingerprint.
BOOST_DESCRIBE_STRUCT(StockCategoryGroup, (), (id, business_key, name, created_at, updated_at, show_in_filter))

// A stock category.
struct Category {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<std::string> commission;
    std::optional<std::string> business_key;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // None ends the nesting here; in the compact form it takes a single 0 byte.
    std::optional<StockCategoryGroup> stock_category_group;

    static Category fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const Category&) const = default;
};

BOOST_DESCRIBE_STRUCT(Category, (), (id, name, commission, business_key, created_at, updated_at, stock_category_group))

// An item's membership in a category.
struct StockItemCategories {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> stock_category_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // The whole category travels with each membership, so items in the same category hold separate
    // copies.
    std::optional<Category> category;

    static StockItemCategories fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockItemCategories&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockItemCategories, (),
                      (id, business_key, stock_item_id, stock_category_id, created_at, updated_at, category))

} // namespace kalvory
