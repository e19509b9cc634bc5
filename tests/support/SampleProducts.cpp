/*
 * Supplies product JSON to tests as fixed text: one product with its nested lists filled, one with
 * scalar fields and an empty image list, and a list built from the two. Both object builders
 * return a fresh string from a raw literal on each call, so a caller may edit its copy. The list
 * builder relies on that: it changes one copy of the full product by text search and joins the
 * pieces without parsing them. The spelling and spacing of the full literal therefore matter as
 * well as its values.
 */
#include "support/SampleProducts.h"

namespace kalvory::test {

// Rows refer to each other by id, so an id has to change everywhere at once. The batch_id of the
// batch price slabs and batch units names batch 301 or 302, and unit_id 1 or 2 names the nested
// unit object, not the item_units rows 501 and 502. Batch 301 has a batch-unit row for both units,
// batch 302 only for unit 1. Box holds 12 pieces: its purchase price is 12 x 31.75 = 381.00, but
// its selling price of 456.00 is below 12 x 40.00 = 480.00.
std::string fullProductJson() {
    // Value forms differ from field to field: mrp is the text "45.00" but landing_cost the number
    // 31.75, and tax row 701 starts on a plain date while 702 carries a time as well. The
    // top-level gst of 18 agrees with row 701, the one already in force.
    return R"json({
 "id": 1001,
 "item_code": "HNS150",
 "name": "Hamam Neem Soap 150g",
 "mrp": "45.00",
 "hsn_code": "34011110",
 "gst": 18,
 "cess": 0,
 "stock_group_id": 12,
 "barcode": "8901030705172",
 "internal_barcode": "2000010010017",
 "description": "Neem & tulsi bathing bar, 150 g",
 "stock": 12.5,
 "ImageUrl": "https://cdn.example.com/items/1001.jpg",
 "margin": "12.50",
 "landing_cost": 31.75,
 "method_of_calculation": "MRP",
 "default_unit_id": 1,
 "item_units": [
  {
   "id": 501,
   "stock_item_id": 1001,
   "unit_id": 1,
   "business_key": "BK-IU501",
   "unit_qty": "1",
   "unit_selling_price": "40.00",
   "unit_purchase_price": "31.75",
   "is_base_unit": 1,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "unit": {
    "id": 1,
    "tenvro_id": 901,
    "tv_id_type": "unit",
    "name": "Nos",
    "business_key": "BK-U1",
    "symbol": "pcs",
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z",
    "uqc": "NOS"
   },
   "foc_min_qty": "0",
   "min_qty": "1",
   "discount_perc": "0"
  },
  {
   "id": 502,
   "stock_item_id": 1001,
   "unit_id": 2,
   "business_key": "BK-IU502",
   "unit_qty": "12",
   "unit_selling_price": "456.00",
   "unit_purchase_price": "381.00",
   "is_base_unit": 0,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "unit": {
    "id": 2,
    "tenvro_id": 902,
    "tv_id_type": "unit",
    "name": "Box",
    "business_key": "BK-U2",
    "symbol": null,
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z",
    "uqc": {
     "code": "BOX",
     "label": "Box"
    }
   },
   "foc_min_qty": "0",
   "min_qty": "1",
   "discount_perc": "1.5"
  }
 ],
 "stock_group": {
  "id": 12,
  "tenvro_id": 4412,
  "tv_id_type": "stock_group",
  "name": "Personal Care",
  "stock_group_id": "SG-12",
  "business_key": "BK-SG12",
  "created_at": "2024-01-15T10:30:00.000000Z",
  "updated_at": "2024-06-02T08:12:45.000000Z"
 },
 "item_gsts": [
  {
   "id": 701,
   "business_key": "BK-G701",
   "stock_item_id": 1001,
   "starting_from": "2017-07-01",
   "gst": 18,
   "cess": 0,
   "is_default": 1,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  },
  {
   "id": 702,
   "business_key": "BK-G702",
   "stock_item_id": 1001,
   "starting_from": "2099-04-01T00:00:00.000000Z",
   "gst": 12,
   "cess": 1,
   "is_default": 0,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  }
 ],
 "stock_item_price_slabs": [
  {
   "id": 801,
   "stock_item_id": 1001,
   "batch_id": null,
   "price_slab_id": 3,
   "unit_id": 1,
   "business_key": "BK-P801",
   "selling_price": "38.50",
   "discount_percentage": "1",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "lowest_selling_price": "36.00",
   "price_slab_margin": "8.2",
   "unit": {
    "id": 1,
    "tenvro_id": 901,
    "tv_id_type": "unit",
    "name": "Nos",
    "business_key": "BK-U1",
    "symbol": "pcs",
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z",
    "uqc": "NOS"
   },
   "price_slab": {
    "id": 3,
    "tenvro_id": 77,
    "tv_id_type": "price_slab",
    "name": "Wholesale",
    "business_key": "BK-PS3",
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z"
   }
  }
 ],
 "standard_disc_percentage": "2.5",
 "individual_multiplier": 1,
 "AdditionalImageUrl": [
  "https://cdn.example.com/items/1001-2.jpg",
  "https://cdn.example.com/items/1001-3.jpg"
 ],
 "stock_item_focs": [
  {
   "id": 901,
   "stock_item_id": 1001,
   "unit_id": 2,
   "business_key": "BK-F901",
   "quantity": "1",
   "free_qty": "1",
   "other_item_id": 1002,
   "other_unit_id": 1,
   "type": 2,
   "other_item": {
    "id": 1002,
    "item_code": "HNS-S",
    "name": "Hamam Mini 25g",
    "mrp": 10,
    "AdditionalImageUrl": []
   }
  }
 ],
 "stock_item_categories": [
  {
   "id": 601,
   "business_key": "BK-C601",
   "stock_item_id": 1001,
   "stock_category_id": 41,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "category": {
    "id": 41,
    "name": "Soaps",
    "commission": "1.25",
    "business_key": "BK-CAT41",
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z",
    "stock_category_group": {
     "id": 5,
     "business_key": "BK-CG5",
     "name": "Bath",
     "created_at": "2024-01-15T10:30:00.000000Z",
     "updated_at": "2024-06-02T08:12:45.000000Z",
     "show_in_filter": 1
    }
   }
  }
 ],
 "stock_item_batch_price_slabs": [
  {
   "id": 1101,
   "business_key": "BK-BPS1101",
   "stock_item_id": 1001,
   "batch_id": 301,
   "price_slab_id": 3,
   "unit_id": 1,
   "unit_selling_price": "37.00",
   "margin_percentage": "6.5",
   "batch_discount_percentage": "1",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  },
  {
   "id": 1102,
   "business_key": "BK-BPS1102",
   "stock_item_id": 1001,
   "batch_id": 302,
   "price_slab_id": 3,
   "unit_id": 1,
   "unit_selling_price": "38.00",
   "margin_percentage": "7",
   "batch_discount_percentage": "0",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  }
 ],
 "stock_item_batch_units": [
  {
   "id": 1201,
   "business_key": "BK-BU1201",
   "stock_item_id": 1001,
   "batch_id": 301,
   "unit_id": 1,
   "unit_selling_price": "39.50",
   "batch_discount_percentage": "2",
   "margin_percentage": "10.5",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  },
  {
   "id": 1202,
   "business_key": "BK-BU1202",
   "stock_item_id": 1001,
   "batch_id": 301,
   "unit_id": 2,
   "unit_selling_price": "450.00",
   "batch_discount_percentage": "3",
   "margin_percentage": "11",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  },
  {
   "id": 1203,
   "business_key": "BK-BU1203",
   "stock_item_id": 1001,
   "batch_id": 302,
   "unit_id": 1,
   "unit_selling_price": "40.00",
   "batch_discount_percentage": "0",
   "margin_percentage": "9.75",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z"
  }
 ],
 "batches": [
  {
   "id": 301,
   "business_key": "BK-B301",
   "name": "B-2401",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "stock_item_id": 1001,
   "mrp": "44.00",
   "is_master": 0,
   "purchase_price": "30.10",
   "status": 1
  },
  {
   "id": 302,
   "business_key": "BK-B302",
   "name": "B-2406",
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "stock_item_id": 1001,
   "mrp": "45.00",
   "is_master": 1,
   "purchase_price": "31.75",
   "status": 1
  }
 ],
 "stock_item_racks": [
  {
   "id": 401,
   "business_key": "BK-R401",
   "stock_item_id": 1001,
   "rack_id": 21,
   "created_at": "2024-01-15T10:30:00.000000Z",
   "updated_at": "2024-06-02T08:12:45.000000Z",
   "rack": {
    "id": 21,
    "business_key": "BK-RK21",
    "name": "A-03",
    "stock_location_id": 2,
    "created_at": "2024-01-15T10:30:00.000000Z",
    "updated_at": "2024-06-02T08:12:45.000000Z"
   }
  }
 ]
}
)json";
}

// Shows a reader both forms of an absent value: cess and margin are present but null, while keys
// such as item_units, batches and landing_cost are left out altogether. default_unit_id is still 1
// although no unit row here resolves it, and hsn_code is a text, which keeps the leading zero of
// 0713.
std::string plainProductJson() {
    return R"json({
 "id": 1002,
 "item_code": "TDAL1",
 "name": "Toor Dal 1kg",
 "mrp": 160,
 "hsn_code": "0713",
 "gst": 5,
 "cess": null,
 "barcode": "8906001234567",
 "stock": 40,
 "margin": null,
 "default_unit_id": 1,
 "standard_disc_percentage": "0",
 "AdditionalImageUrl": []
})json";
}

std::string productListJson() {
    // Only the top-level id of this copy changes. Its item code, barcode and nested stock_item_id
    // values stay those of product 1001, so a search of the list by that barcode matches two
    // entries.
    std::string third = fullProductJson();
    // The opening quote belongs to the search text: it keeps "stock_item_id": 1001 from matching,
    // so the one hit is the product's own id. The single space after the colon must match the
    // literal too, because without a hit find() gives npos and replace() throws std::out_of_range.
    const std::string id = "\"id\": 1001";
    third.replace(third.find(id), id.size(), "\"id\": 1003");
    // The full text ends in a line break, which lands before a comma or the closing bracket, where
    // JSON ignores it.
    return '[' + fullProductJson() + ',' + plainProductJson() + ',' + third + ']';
}

} // namespace kalvory::test
