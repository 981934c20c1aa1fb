// Rounding rules of the system.
//
// Two tie rules live side by side and each writer keeps its own:
//  - the dataset layer (a field read as a whole number, a float written into an
//    integer column) rounds halves to the even neighbour: 2.5 -> 2, 3.5 -> 4;
//  - SQL (ROUND, CAST to SQL_INTEGER, a value stored into an integer column) and every
//    money value round halves away from zero.
// Money is kept to 4 decimals.
//
// Both decide on the decimal that the double stands for (Decimal.h: its 15
// significant digits), never on its binary digits; that reading is the one tolerance
// of the whole system. So 2.675 rounded to 2 places is 2.68 (its double lies just
// below 2.675), 0.5000000000000001 (0.1 + 0.4 in binary arithmetic) is the half 0.5,
// and 2.4999999999 is a decimal of 11 digits, no half: it gives 2 under either rule,
// in ROUND and in a cast alike. PostgreSQL's round(x::numeric, n) decides the same.
#pragma once

#include <cmath>

namespace quorvane::db {

enum class Ties { ToEven, AwayFromZero };

namespace detail {
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The general case: X's decimal rounded digit by digit.
double RoundDecimalDigits(double x, int places, Ties ties);
}  // namespace detail

// X rounded to PLACES decimals (a negative PLACES rounds to tens, hundreds ...) by the
// tie rule TIES, decided on X's decimal: the double nearest to the rounded decimal.
// Infinities and NaN come back as they are.
inline double RoundDecimal(double x, int places, Ties ties) {
  if (places >= 0 && places <= 22) {
    const double scale = detail::kPow10[places];
    const double s = std::fabs(x) * scale;
    const double whole = std::floor(s);
    const double frac = s - whole;
    // X's decimal, scaled, lies within 5e-15 * S of S (half a unit of its 15th digit)
    // plus the product's own rounding. Farther than that from a half, S rounds to the
    // same whole number as the decimal: no need to look at the digits.
    if (std::fabs(frac - 0.5) > 6e-15 * s) return std::copysign((frac < 0.5 ? whole : whole + 1) / scale, x);
  }
  return detail::RoundDecimalDigits(x, places, ties);
}

// Nearest integer, ties to even (the dataset layer's rule).
inline double RoundHalfEven(double x) { return RoundDecimal(x, 0, Ties::ToEven); }

// Nearest integer, ties away from zero (the SQL rule).
inline double RoundHalfAwayFromZero(double x) { return RoundDecimal(x, 0, Ties::AwayFromZero); }

// Money to 4 decimals, ties away from zero: 0.00005 -> 0.0001.
inline double RoundMoney(double x) { return RoundDecimal(x, 4, Ties::AwayFromZero); }

}  // namespace quorvane::db
