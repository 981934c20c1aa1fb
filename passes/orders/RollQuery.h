// Roll query: the per-order statement that sums the production rolls of one step.
//
// The text counts the order's rolls of the given Type that are not on hold (Hold null
// or false) and are not special rolls (numbers 0, 11111, 55555 and 99999), and sums
// their impressions (RImp), pounds (RLb) and feet (RFeet); with no such roll the sums
// are null. The text is built from fixed pieces and differs between orders only in
// the order number, so the engine reuses one prepared statement for every order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

// The roll of a step that marks the step finished; never counted as production.
inline constexpr int kRollFinished = 99999;

// The statement text for ORDER and roll TYPE ("P", "L1", "L2", "L3", "S", "C" or "B").
// The order number is written from its integer value, so nothing stored in the
// column can reach the statement as text. Throws std::invalid_argument for any other
// type (no roll query exists for "" or "G").
std::string RollQueryText(std::int64_t order, std::string_view type);

// The roll query's counts and sums for every order number from FIRST to LAST and every
// roll type at once, one row per order and type (the type under the text rule), in
// ascending order number, at most LIMIT rows: the same rolls, and the same sums, as
// RollQueryText gives for each order and type. An order and type without rolls has no
// row.
std::string RollTotalsRangeText(std::int64_t first, std::int64_t last, int limit);

}  // namespace quorvane
