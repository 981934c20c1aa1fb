// Rounding rules of the system.
//
// Two rules live side by side and each writer keeps its own:
//  - the dataset layer (a field read as a whole number, a float written into an
//    integer column) rounds halves to the even neighbour: 2.5 -> 2, 3.5 -> 4;
//  - SQL (ROUND, CAST to SQL_INTEGER, a value stored into an integer column) and every
//    money value round halves away from zero.
// Money is kept to 4 decimals.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvane::db {

// Nearest integer, ties to even (the dataset layer's rule).
inline double RoundHalfEven(double x) { return std::nearbyint(x); }

// Nearest integer, ties away from zero (the SQL rule).
inline double RoundHalfAwayFromZero(double x) { return std::round(x); }

// Money to 4 decimals, ties away from zero. The tiny nudge absorbs binary
// representation error, so that 0.00005 (stored as 4.99999...e-5) becomes 0.0001.
inline double RoundMoney(double x) {
  const double scaled = x * 10000.0;
  const double nudged = scaled + (scaled >= 0 ? 1e-7 : -1e-7);
  return std::round(nudged) / 10000.0;
}

}  // namespace quorvane::db
