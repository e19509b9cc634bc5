#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Demo master data of an Indian retail shop, generated deterministically from a seed so that a
// demo, a test and a benchmark given the same seed see the same catalogue. Every product, party
// and payment mode is built from (index, seed) alone, so any page of a large catalogue can be
// produced without producing the ones before it.
namespace kalvory::catalogue {

// One product object as the ERP sends it (id = index + 1), about 4 KB of JSON.
boost::json::object generateProduct(std::uint64_t index, std::uint64_t seed);

// Products 0 .. n-1.
boost::json::array generateCatalogue(std::uint64_t n, std::uint64_t seed);

// Parties that may buy on credit (the ledger objects of "get-shops").
boost::json::array generateCreditParties(std::uint64_t seed, int count = 24);

// Payment modes as ledger objects: Cash, Card, UPI, Cheque, Bank Transfer, Wallet.
boost::json::array generatePaymentMethods();

// The shop's own details.
boost::json::object generateCompany();

// Check digit of the first twelve digits of an EAN-13 code.
int ean13CheckDigit(std::string_view twelveDigits);
bool isValidEan13(std::string_view code);

// Check character of the first fourteen characters of a GSTIN.
char gstinCheckChar(std::string_view fourteenChars);

} // namespace kalvory::catalogue
