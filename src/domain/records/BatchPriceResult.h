#pragma once

namespace kalvory {

// The selling price and batch discount worked out for a batch and unit; (0.0, 0.0) when no batch
// price applies.
struct BatchPriceResult {
    double price = 0.0;
    double discountPercent = 0.0;

    bool operator==(const BatchPriceResult&) const = default;
};

} // namespace kalvory
