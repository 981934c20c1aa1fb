#include "passes/orders/RollQuery.h"

#include <stdexcept>

namespace quorvane {
namespace {

constexpr std::string_view kHead =
    "Select  count(*) as Rolls,Sum(R.\"Imp\") as RImp, Sum(R.\"Lb\") as RLb , "
    "Sum(R.\"Feet\") as RFeet From OrderRolls R Where (R.\"Order\" = ";

// The hold pieces differ slightly by type (blanks, and a bare or qualified "type");
// all of them select the rolls that are not on hold.
constexpr std::string_view kHoldP =
    ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (R.\"type\"=";
constexpr std::string_view kHoldL1 =
    ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False))  and (type=";
constexpr std::string_view kHoldL2L3 =
    ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False))  and (R.\"type\"=";
constexpr std::string_view kHoldS =
    ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (R.\"type\"=";
constexpr std::string_view kHoldC =
    ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (type=";
constexpr std::string_view kHoldB =
    ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (type=";

// Special rolls (0, 11111, 55555 and the finished-step roll 99999) are no production.
constexpr std::string_view kTail =
    ") and ((R.\"Roll\" <> 55555) and (R.\"Roll\" <> 0) and (R.\"Roll\" <> 99999) and "
    "(R.\"Roll\" <> 11111))";

// The grouped form: the same sums of the rolls of a range of orders, by order and type.
constexpr std::string_view kRangeSelect =
    " R.\"Order\", R.\"type\", count(*) as Rolls,Sum(R.\"Imp\") as RImp, Sum(R.\"Lb\") as RLb , "
    "Sum(R.\"Feet\") as RFeet From OrderRolls R Where (R.\"Order\" >= ";
constexpr std::string_view kRangeHold = ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)";
constexpr std::string_view kRangeGroup = " Group By R.\"Order\", R.\"type\" Order By R.\"Order\"";

std::string_view HoldPiece(std::string_view type) {
  if (type == "P") return kHoldP;
  if (type == "L1") return kHoldL1;
  if (type == "L2" || type == "L3") return kHoldL2L3;
  if (type == "S") return kHoldS;
  if (type == "C") return kHoldC;
  if (type == "B") return kHoldB;
  throw std::invalid_argument("no roll query for process type '" + std::string(type) + "'");
}

}  // namespace

std::string RollQueryText(std::int64_t order, std::string_view type) {
  const std::string_view hold = HoldPiece(type);
  std::string text;
  text.reserve(kHead.size() + 24 + hold.size() + type.size() + 2 + kTail.size());
  text += kHead;
  text += std::to_string(order);
  text += hold;
  text += '\'';
  text += type;
  text += '\'';
  text += kTail;
  return text;
}

std::string RollTotalsRangeText(std::int64_t first, std::int64_t last, int limit) {
  std::string text = "Select TOP " + std::to_string(limit);
  text += kRangeSelect;
  text += std::to_string(first);
  text += " and R.\"Order\" <= ";
  text += std::to_string(last);
  text += kRangeHold;
  text += kTail;
  text += kRangeGroup;
  return text;
}

}  // namespace quorvane
