#pragma once

#include "domain/records/Batches.h"

#include <optional>
#include <utility>

namespace kalvory {

// What the batch choice answers: a batch, or the choice to sell without one.
struct SelectedBatch {
    std::optional<Batches> batch;
    bool withoutBatch = false;

    static SelectedBatch picked(Batches batch) { return SelectedBatch{std::move(batch), false}; }
    // The one answer for "sell without a batch".
    static SelectedBatch noBatch() { return SelectedBatch{std::nullopt, true}; }

    bool operator==(const SelectedBatch&) const = default;
};

} // namespace kalvory
