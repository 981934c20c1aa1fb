// The one rounding rule: a double is read as its decimal of 15 significant digits
// (Decimal.h) and that decimal is rounded, halves by the writer's tie rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/Decimal.h"
#include "db/Rounding.h"

namespace quorvane::db {
namespace {

struct DecimalCase {
  double x;
  std::int64_t digits;
  int exponent;
};

TEST(Decimal, ReadsTheDecimalOfFifteenDigits) {
  const DecimalCase kCases[] = {
      {0.0, 0, 0},
      {2.675, 2675, -3},                 // the double lies just below 2.675
      {0.1 + 0.2, 3, -1},                // 0.30000000000000004
      {8209.5, 82095, -1},
      {-1250.0, -125, 1},
      {2.4999999999, 24999999999, -10},  // 11 digits: a decimal of its own, no half
      {1.0 / 3.0, 333333333333333, -15},
      {123456789012345678.0, 123456789012346, 3},
      {5e-324, 494065645841247, -338},   // the smallest double
  };
  for (const DecimalCase& c : kCases) {
    SCOPED_TRACE(c.x);
    const Decimal d = DecimalOf(c.x);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
  }
}

TEST(Decimal, NearestDoubleIsCorrectlyRounded) {
  EXPECT_EQ(NearestDouble(82095, -1), 8209.5);
  EXPECT_EQ(NearestDouble(1, -1), 0.1);
  EXPECT_EQ(NearestDouble(-3, -1), -0.3);
  EXPECT_EQ(NearestDouble(123456789012345678, -30), 123456789012345678e-30);
  EXPECT_EQ(NearestDouble(125, 1), 1250.0);
  EXPECT_EQ(NearestDouble(0, 5), 0.0);
  EXPECT_TRUE(std::isinf(NearestDouble(1, 400)));
}

struct RoundCase {
  double x;
  int places;
  double awayFromZero;
  double toEven;
};

TEST(Rounding, DecidesOnTheDecimal) {
  const RoundCase kCases[] = {
      {2.5, 0, 3, 2},
      {3.5, 0, 4, 4},
      {-2.5, 0, -3, -2},
      {2.4, 0, 2, 2},
      {2.6, 0, 3, 3},
      // Near a half but no half: an 11-digit decimal, in ROUND and a cast alike.
      {2.4999999999, 0, 2, 2},
      {2.5000000001, 0, 3, 3},
      // Halves that binary arithmetic leaves just off: 0.145 * 100 is
      // 14.499999999999998, 8209.5 a sum may give as 8209.499999999998.
      {0.145 * 100, 0, 15, 14},
      {std::nextafter(8209.5, 0.0), 0, 8210, 8210},
      {std::nextafter(8208.5, 9000.0), 0, 8209, 8208},
      {std::nextafter(2.5, 3.0), 0, 3, 2},
      {2.675, 2, 2.68, 2.68},
      {1.005, 2, 1.01, 1.0},
      {-0.125, 2, -0.13, -0.12},
      // Money to 4 decimals.
      {0.00005, 4, 0.0001, 0.0},
      {0.000049999999, 4, 0.0, 0.0},
      {10.0 / 3.0, 4, 3.3333, 3.3333},
      {1.23456, 4, 1.2346, 1.2346},
      // Tens and hundreds.
      {1250, -2, 1300, 1200},
      {1249.9999, -2, 1200, 1200},
      // Beyond the fast path's range and below the last place.
      {123456789012345.5, 0, 123456789012346, 123456789012346},
      {0.4, 0, 0, 0},
      {1e-20, 4, 0, 0},
      {1e300, 2, 1e300, 1e300},
  };
  for (const RoundCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << " to " << c.places << " places");
    EXPECT_EQ(RoundDecimal(c.x, c.places, Ties::AwayFromZero), c.awayFromZero);
    EXPECT_EQ(RoundDecimal(c.x, c.places, Ties::ToEven), c.toEven);
  }
}

TEST(Rounding, TheNamedRulesUseIt) {
  EXPECT_EQ(RoundHalfAwayFromZero(0.145 * 100), 15);
  EXPECT_EQ(RoundHalfEven(std::nextafter(2.5, 3.0)), 2);
  EXPECT_EQ(RoundMoney(2.00005), 2.0001);
  EXPECT_EQ(RoundMoney(-2.00005), -2.0001);
}

TEST(Rounding, LeavesInfinitiesAndNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RoundDecimal(inf, 0, Ties::AwayFromZero), inf);
  EXPECT_EQ(RoundDecimal(-inf, 2, Ties::ToEven), -inf);
  EXPECT_TRUE(std::isnan(RoundDecimal(std::nan(""), 0, Ties::AwayFromZero)));
}

}  // namespace
}  // namespace quorvane::db
