#include "db/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quorvane::db {

Decimal DecimalOf(double x) {
  if (x == 0 || !std::isfinite(x)) return {};
  // "d.dddddddddddddde+XX": 15 significant digits, correctly rounded (halves to even,
  // as printf does). Ryu-based and exact, unlike any arithmetic shortcut.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
  std::int64_t digits = 0;
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p)
    if (*p != '.') digits = digits * 10 + (*p - '0');
  // The exponent runs to RES.PTR; the buffer holds no terminating zero.
  int exponent10 = 0;
  const char* e = p + 1;
  if (e != res.ptr && *e == '+') ++e;
  std::from_chars(e, res.ptr, exponent10);
  int exponent = exponent10 - 14;
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  return {x < 0 ? -digits : digits, exponent};
}

double NearestDouble(std::int64_t digits, int exponent) {
  if (digits == 0) return 0.0;
  // Exact operands give a correctly rounded quotient or product.
  static constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::int64_t kExactInteger = std::int64_t{1} << 53;
  if (digits > -kExactInteger && digits < kExactInteger) {
    if (exponent == 0) return static_cast<double>(digits);
    if (exponent < 0 && exponent >= -22) return static_cast<double>(digits) / kExactPow10[-exponent];
  }
  return NearestDouble(std::to_string(digits) + "e" + std::to_string(exponent));
}

double NearestDouble(const std::string& digits) {
  // strtod rounds correctly and gives an infinity or 0 beyond the double's range.
  return std::strtod(digits.c_str(), nullptr);
}

}  // namespace quorvane::db
