#include "passes/orders/UnitRule.h"

#include <stdexcept>

namespace quorvane {

double ProducedByUnit(std::string_view unit, const RollTotals& rolls, std::int32_t across) {
  if (unit == "Feet") {
    if (across == 0) throw std::domain_error("Feet order with Across 0");
    return static_cast<double>(rolls.feet) / static_cast<double>(across);
  }
  // A pounds order whose rolls carry no pounds falls back on the impressions.
  if (unit == "Lbs." && rolls.lb != 0) return rolls.lb;
  if (unit == "Rolls") return rolls.feet;
  return rolls.imp;
}

}  // namespace quorvane
