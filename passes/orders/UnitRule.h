// Unit rule: an order's produced quantity, in its own unit, from its roll sums.
//
// The sums come in as whole numbers (the roll query's columns read as integers, ties
// to even). Unit is compared exactly: "Feet" divides the feet by the rolls across
// (as real numbers, unrounded), "Lbs." takes the pounds unless they are 0, "Rolls"
// takes the feet sum, anything else the impressions.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane {

struct RollTotals {
  std::int32_t feet = 0;  // RFeet
  std::int32_t lb = 0;    // RLb
  std::int32_t imp = 0;   // RImp
};

// The produced quantity. Throws std::domain_error for a "Feet" order with ACROSS 0:
// the quotient does not exist, and the order's figures must not be written from it.
double ProducedByUnit(std::string_view unit, const RollTotals& rolls, std::int32_t across);

}  // namespace quorvane
