// ExactSum: the same terms give the same total in every order, and the total of
// decimals is the decimal total.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "db/ExactSum.h"

namespace quorvane::db {
namespace {

double SumOf(const std::vector<double>& terms) {
  ExactSum s;
  for (double t : terms) s.Add(t);
  return s.Result();
}

struct TotalCase {
  const char* name;
  std::vector<double> terms;
  double total;
};

TEST(ExactSum, TotalsAreTheDecimalTotals) {
  const std::vector<double> rolls = {456.7, 501.3, 488.1, 470.9, 455.5, 460.2, 449.8, 430.0, 462.6,
                               471.4, 480.8, 440.2, 450.1, 459.9, 455.0, 462.5, 435.5, 445.0};
  const TotalCase kCases[] = {
      {"no terms", {}, 0.0},
      {"tenths and a half", {8199.5, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 8200.5},
      {"negative tenths", {8201.5, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1, -0.1}, 8200.5},
      {"eighteen rolls of one decimal", rolls, 8275.5},
      {"whole numbers", {1, 2, 3, -10}, -4},
      {"money", {0.0001, 0.0002, 19.9999}, 20.0002},
      {"cancelling large terms", {1e20, 1, -1e20}, 1},
      // Each third counts as 0.333333333333333.
      {"many decimals", {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}, 0.999999999999999},
      {"tiny and huge", {1e-30, 1e30, -1e30}, 1e-30},
      {"many digits that cancel", {0.123456789012345, 1e-9, -0.123456789012345}, 1e-9},
      // -0.142857142857143 and -0.285714285714286.
      {"a negative total of many digits", {-1.0 / 7.0, -2.0 / 7.0}, -0.428571428571429},
  };
  for (const TotalCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SumOf(c.terms), c.total);
  }
}

TEST(ExactSum, EveryOrderGivesTheSameTotal) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  std::vector<double> terms;
  for (int i = 0; i < 200; ++i) {
    terms.push_back(std::round(any(random) * 10) / 10);  // one decimal
    terms.push_back(any(random));                        // every digit
    terms.push_back(any(random) * 1e-12);                // far below the others
  }
  terms.push_back(1e22);
  terms.push_back(-1e22);
  const double first = SumOf(terms);
  double plain = 0;
  bool plainDiffered = false;
  for (int shuffle = 0; shuffle < 20; ++shuffle) {
    std::shuffle(terms.begin(), terms.end(), random);
    EXPECT_EQ(SumOf(terms), first);
    double p = 0;
    for (double t : terms) p += t;
    if (shuffle > 0 && p != plain) plainDiffered = true;
    plain = p;
  }
  // The check means something: a plain floating-point sum of these terms does change.
  EXPECT_TRUE(plainDiffered);
}

TEST(ExactSum, IntegersAndRealsMix) {
  ExactSum s;
  s.Add(std::int64_t{9'000'000'000'000'000'000});
  s.Add(std::int64_t{9'000'000'000'000'000'000});
  s.Add(0.5);
  EXPECT_EQ(s.Result(), 18e18);  // beyond int64, still the nearest double
  ExactSum t;
  t.Add(std::int64_t{3});
  t.Add(-0.25);
  EXPECT_EQ(t.Result(), 2.75);
}

TEST(ExactSum, InfinitiesAndNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SumOf({1, inf, 2}), inf);
  EXPECT_EQ(SumOf({-inf, 2}), -inf);
  EXPECT_TRUE(std::isnan(SumOf({inf, -inf})));
  EXPECT_TRUE(std::isnan(SumOf({1, std::nan("")})));
}

}  // namespace
}  // namespace quorvane::db
