// Decimal: the decimal number that a double stands for.
//
// Quantities and money are decimals; a double holds the binary number nearest to
// one. The system reads every double as the decimal of 15 significant digits nearest
// to it. Every decimal written with at most 15 significant digits comes back exactly
// from its double (2.675, not 2.67499999999999982236431605997495353221893310546875),
// and what binary arithmetic leaves below the 15th digit (0.1 + 0.2 is
// 0.30000000000000004) is gone. Rounding (Rounding.h) and exact sums (ExactSum.h)
// decide on this reading, never on the binary digits, so they give what the decimals
// give. It is also how PostgreSQL turns a double into a numeric (15 digits), so
// `round(x::numeric, n)` and `sum(x::numeric)` there give the same figures.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::db {

// DIGITS x 10^EXPONENT, with |DIGITS| < 10^15.
struct Decimal {
  std::int64_t digits = 0;
  int exponent = 0;
};

// The decimal of 15 significant digits nearest to X (finite), trailing zeros of its
// digits removed. Cost: one formatting of X (about 0.1 microsecond).
Decimal DecimalOf(double x);

// The double nearest to DIGITS x 10^EXPONENT (correctly rounded, halves to even).
double NearestDouble(std::int64_t digits, int exponent);
// The same for the decimal written DIGITS (an optional minus, digits, an optional
// "e" and exponent; no decimal point, so no locale can matter); beyond the double's
// range an infinity or 0.
double NearestDouble(const std::string& digits);

}  // namespace quorvane::db
