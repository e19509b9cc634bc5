#pragma once

#include "domain/records/Batches.h"
#include "domain/records/ItemGsts.h"
#include "domain/records/ItemUnits.h"
#include "domain/records/PriceSlabs.h"
#include "domain/records/StockGroup.h"
#include "domain/records/StockItemCategories.h"
#include "domain/records/StockItemFocs.h"
#include "domain/records/StockItemRacks.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/array.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// One sellable stock item with everything pricing at the counter needs. It owns its nested rows.
// "AdditionalImageUrl" must be present in the JSON and be a list of texts.
struct Product {
    std::optional<std::int64_t> id;
    std::optional<std::string> item_code;
    std::optional<std::string> name;
    std::optional<boost::json::value> mrp;
    std::optional<std::string> hsn_code;
    std::optional<std::int64_t> gst;
    std::optional<std::int64_t> cess;
    std::optional<std::int64_t> stock_group_id;
    std::optional<std::string> barcode;
    std::optional<std::string> internal_barcode;
    std::optional<std::string> description;
    std::optional<double> stock;
    std::optional<std::string> ImageUrl;
    std::optional<std::string> margin;
    std::optional<double> landing_cost;
    std::optional<std::string> method_of_calculation;
    std::optional<std::int64_t> default_unit_id;
    std::optional<std::vector<ItemUnits>> item_units;
    std::optional<StockGroup> stock_group;
    std::optional<std::vector<ItemGsts>> item_gsts;
    std::optional<std::vector<PriceSlabs>> stock_item_price_slabs;
    std::optional<std::string> standard_disc_percentage;
    std::optional<std::int64_t> individual_multiplier;
    std::vector<std::string> AdditionalImageUrl;
    std::optional<std::vector<StockItemFocs>> stock_item_focs;
    std::optional<std::vector<StockItemCategories>> stock_item_categories;
    std::optional<std::vector<StockItemBatchPriceSlabs>> stock_item_batch_price_slabs;
    std::optional<std::vector<StockItemBatchUnits>> stock_item_batch_units;
    std::optional<std::vector<Batches>> batches;
    std::optional<std::vector<StockItemRacks>> stock_item_racks;

    static Product fromJson(const boost::json::object& object);
    // One product per element, in order; any element that fails fails the whole list.
    static std::vector<Product> fromListJson(const boost::json::array& list);
    static std::vector<Product> fromListJson(const boost::json::value& list);
    // The same, each product already shared, for a catalogue that cart lines refer into.
    static std::vector<std::shared_ptr<const Product>> fromListJsonShared(const boost::json::array& list);
    boost::json::object toJson() const;
    // The JSON list of the products' forms, in order (the cached catalogue's form).
    static boost::json::array toListJson(const std::vector<Product>& products);
    static boost::json::array toListJson(const std::vector<std::shared_ptr<const Product>>& products);
    // The same list as JSON text (writeJson(toListJson(...))), written straight from the records
    // without building the tree: several times faster for the whole catalogue.
    static std::string toListJsonText(const std::vector<Product>& products);
    static std::string toListJsonText(const std::vector<std::shared_ptr<const Product>>& products);

    bool operator==(const Product&) const = default;
};

BOOST_DESCRIBE_STRUCT(Product, (),
                      (id, item_code, name, mrp, hsn_code, gst, cess, stock_group_id, barcode, internal_barcode,
                       description, stock, ImageUrl, margin, landing_cost, method_of_calculation, default_unit_id,
                       item_units, stock_group, item_gsts, stock_item_price_slabs, standard_disc_percentage,
                       individual_multiplier, AdditionalImageUrl, stock_item_focs, stock_item_categories,
                       stock_item_batch_price_slabs, stock_item_batch_units, batches, stock_item_racks))

} // namespace kalvory
