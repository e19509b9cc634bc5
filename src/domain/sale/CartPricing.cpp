/*
 * Works out tax rates, line amounts, discounts and round-off, and reads the typed numbers and
 * dates they start from. The functions share no state: a caller gets the rate from getTaxRate and
 * hands it to calculateLine, which writes the amounts into the line. appliedTaxRates goes the
 * other way and finds, from a line's finished amounts, which GST and cess split produced them.
 * Rates and discounts are percentages, so 18 means 18 %.
 */
#include "domain/sale/CartPricing.h"

#include "domain/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace kalvory::sale {

namespace {

// Rows that have started by `now`, latest first; among equal dates the first listed comes first.
std::vector<const ItemGsts*> startedRows(const Product& product, const LocalDateTime& now) {
    std::vector<std::pair<LocalDateTime, const ItemGsts*>> rows;
    if (product.item_gsts) {
        for (const ItemGsts& row : *product.item_gsts) {
            if (!row.starting_from || row.starting_from->empty()) {
                continue;
            }
            const auto start = LocalDateTime::tryParseIso(*row.starting_from);
            // A row that starts exactly at the given moment already counts.
            if (start && !(*start > now)) {
                rows.emplace_back(*start, &row);
            }
        }
    }
    // The sort must be stable: it keeps equal dates in listed order, so the front row is the one
    // getTaxRate picks.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const ItemGsts*> out;
    out.reserve(rows.size());
    for (const auto& [start, row] : rows) {
        out.push_back(row);
    }
    return out;
}

TaxRates ratesOf(const ItemGsts& row) {
    return {static_cast<double>(row.gst.value_or(0)), static_cast<double>(row.cess.value_or(0))};
}

} // namespace

std::optional<TaxRates> appliedTaxRates(const CartProduct& line, const LocalDateTime& at) {
    if (!line.item) {
        return std::nullopt;
    }
    const Product& product = *line.item;
    const std::vector<const ItemGsts*> rows = startedRows(product, at);
    // Written as a negation so that NaN lands here too, and the division below never sees a zero.
    if (!(line.taxableValue > 0.0)) {
        // Nothing taxable: the tax says nothing about the rate, the row in force does.
        return rows.empty() ? TaxRates{} : ratesOf(*rows.front());
    }
    const double applied = line.taxAmount / line.taxableValue * 100.0;
    const auto explains = [applied](const TaxRates& rates) {
        // The rate comes back from a division and is rarely exact, so a small gap is allowed: at
        // 18 % about 0.000018, and 0.000001 for rates up to 1 %.
        return std::abs(rates.total() - applied) <= 1e-6 * std::max(1.0, applied);
    };
    // Only the sum is compared. If one row has 12 + 6 and another 18 + 0, both explain 18 %, and
    // the later start decides the split.
    for (const ItemGsts* row : rows) {
        if (explains(ratesOf(*row))) {
            return ratesOf(*row);
        }
    }
    const TaxRates own{static_cast<double>(product.gst.value_or(0)), static_cast<double>(product.cess.value_or(0))};
    if ((product.gst || product.cess) && explains(own)) {
        return own;
    }
    if (explains(TaxRates{})) {
        return TaxRates{};
    }
    return std::nullopt;
}

double getTaxRate(const Product& product, const LocalDateTime& now) {
    if (!product.item_gsts) {
        return 0.0;
    }
    const ItemGsts* chosen = nullptr;
    LocalDateTime chosenDate;
    for (const ItemGsts& row : *product.item_gsts) {
        if (!row.starting_from || row.starting_from->empty()) {
            continue;
        }
        const auto start = LocalDateTime::tryParseIso(*row.starting_from);
        if (!start || *start > now) {
            continue;
        }
        // Strictly later, so the first listed of equal dates stays. This choice must agree with
        // the order in startedRows.
        if (!chosen || *start > chosenDate) {
            chosen = &row;
            chosenDate = *start;
        }
    }
    if (!chosen) {
        return 0.0;
    }
    return static_cast<double>(chosen->gst.value_or(0)) + static_cast<double>(chosen->cess.value_or(0));
}

// Each amount builds on the one above it. Price 50, quantity 3, discount 10 % and rate 18 give
// gross 150, discount 15, taxable 135, tax 24.30 and total 159.30. Nothing is rounded to paise
// here.
void calculateLine(CartProduct& line, double rate) {
    line.grossValue = line.price * line.quantity;
    const double d = std::clamp(line.discountPercent, 0.0, 100.0);
    line.discountAmount = (d * line.grossValue) / 100.0;
    line.taxableValue = std::max(line.grossValue - line.discountAmount, 0.0);
    line.taxAmount = (line.taxableValue * rate) / 100.0;
    line.total = line.taxableValue + (line.taxableValue * rate) / 100.0;
    // One unit with tax but before the line discount: 59 in that example.
    line.priceInc = line.price + (rate * line.price) / 100.0;
}

double roundOffFor(double amount) {
    if (!(amount > 0.0) || !std::isfinite(amount)) {
        return 0.0;
    }
    // An amount of 100.4999999999 becomes 10050 paise, then 100.50, then 101 rupees; rounding it
    // directly would give 100.
    const double paise = std::round(amount * 100.0); // halves away from zero
    const double rupees = std::round(paise / 100.0); // paise / 100 is exact at .50
    return rupees - amount;
}

std::optional<double> readNumber(std::string_view text) {
    const auto value = NumberFormat::parseDecimal(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return *value + 0.0; // -0 becomes 0
}

Discount discountFromAmount(double amount, double base) {
    // Guards the division and also std::clamp, which needs its lower bound not to exceed the
    // upper.
    if (!(base > 0.0)) {
        return {};
    }
    const double limited = std::clamp(amount, 0.0, base);
    return {limited, limited / base * 100.0};
}

Discount billDiscountFromPercent(double percent, double itemTotal) {
    const double p = std::clamp(percent, 0.0, 100.0);
    // The percent is kept even when the item total is 0 and the amount therefore 0, unlike in
    // discountFromAmount.
    return {std::clamp((itemTotal * p) / 100.0, 0.0, std::max(itemTotal, 0.0)), p};
}

namespace {
std::optional<std::int64_t> wholeNumber(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = part.data();
    const char* last = part.data() + part.size();
    // std::from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
    if (*first == '+') {
        ++first;
    }
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Refuses overflow, trailing characters as in "07a", and a lone "+". Blanks are refused too,
    // as std::from_chars does not skip them.
    if (ec != std::errc() || ptr != last || first == last) {
        return std::nullopt;
    }
    return value;
}
} // namespace

std::optional<LocalDateTime> parsePdcDate(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) {
            break;
        }
        start = dash + 1;
    }
    // Each dash splits, so a leading minus adds an empty part: "-7-11-2025" has four parts and is
    // refused, while "7--2025" has three and fails on its empty month.
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const auto day = wholeNumber(parts[0]);
    const auto month = wholeNumber(parts[1]);
    const auto year = wholeNumber(parts[2]);
    if (!day || !month || !year) {
        return std::nullopt;
    }
    // The text runs day, month, year, but the call takes the year first.
    return LocalDateTime::dateRollingOver(*year, *month, *day);
}

} // namespace kalvory::sale
