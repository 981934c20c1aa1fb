// The purchase quantity and the need script's raw-material line.
#include <gtest/gtest.h>

#include <string>

#include "passes/raw/NeedScriptLine.h"
#include "passes/raw/PurchaseQuantity.h"

namespace quorvane {
namespace {

// Each case is one call of PurchaseQuantity with its four stored figures; the name is printed
// beside any case that fails.
struct PurchaseCase {
  const char* name;
  double needOrder, onOrder, lbs, minStock;
  double expected;
};

TEST(PurchaseQuantity, Cases) {
  // The trailing figures are needOrder - onOrder - lbs before rounding: 100 - 30 - 20.5 = 49.5
  // gives 50 and 48.5 gives 48, so halves go to the even number. A surplus such as -90 + 25 still
  // ends at 0, and 10 + 2.5 = 12.5 gives 12.
  const PurchaseCase cases[] = {
      {"half rounds up to even", 100, 30, 20.5, 0, 50},    // 49.5
      {"half rounds down to even", 100, 30, 21.5, 0, 48},  // 48.5
      {"below half", 100, 30, 20.7, 0, 49},                // 49.3
      {"minimum stock alone", 0, 0, 0, 25, 25},
      {"minimum stock does not lift a surplus", 10, 0, 100, 25, 0},  // -90 + 25
      {"minimum stock on a shortfall", 40, 0, 0, 25, 65},
      {"minimum added to the stored whole number", 100, 30, 20.5, 10, 60},
      {"negative minimum adds nothing", 40, 0, 0, -5, 40},
      {"surplus is zero", 10, 20, 5, 0, 0},
      {"all zero", 0, 0, 0, 0, 0},
      {"fractional minimum goes through the column again", 10, 0, 0, 2.5, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PurchaseQuantity(c.needOrder, c.onOrder, c.lbs, c.minStock), c.expected) << c.name;
  }
}

TEST(NeedScriptLine, QuotesTheDescription) {
  // Each single quote in the description is doubled inside the quoted literal, so O'NEIL becomes
  // 'O''NEIL' and a description holding a quote and statement text stays one literal.
  const struct {
    const char* description;
    const char* line;
  } cases[] = {
      {"7/3/POLYETHYLENE", "Rsub = '7/3/POLYETHYLENE';"},
      {"", "Rsub = '';"},
      {"O'NEIL 2 MIL", "Rsub = 'O''NEIL 2 MIL';"},
      {"''", "Rsub = '''''';"},
      {"x'; DROP TABLE Raw; //", "Rsub = 'x''; DROP TABLE Raw; //';"},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedScriptRawLine(c.description), c.line) << c.description;
}

}  // namespace
}  // namespace quorvane
