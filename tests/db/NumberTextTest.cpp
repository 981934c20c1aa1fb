// The one reading of number texts: a whole decimal number, blanks and tabs around it
// ignored, in any locale; no hexadecimal, infinity or not-a-number.
#include <gtest/gtest.h>

#include <optional>

#include "db/NumberText.h"

namespace quorvane::db {
namespace {

TEST(NumberText, ReadsWholeDecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"12", 12.0},       {" -3.5\t", -3.5},   {"+1e3", 1000.0},     {"0.1", 0.1},
      {"007", 7.0},       {"", std::nullopt},  {"  ", std::nullopt}, {"12 pcs", std::nullopt},
      {"1,5", std::nullopt},  // a comma is no decimal point, whatever the locale
      {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1e999", std::nullopt},  // beyond a double
      {"+", std::nullopt},    {"+-1", std::nullopt}, {"\n5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumberText(c.text), c.number);
  }
}

}  // namespace
}  // namespace quorvane::db
