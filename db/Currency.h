// Currency: a money amount, fixed point with 4 decimal places.
//
// Money columns hold numbers with at most 4 decimals; a currency field reads and
// writes this type so that sums of cents stay exact. Conversion from a double rounds
// to 4 decimals with halves away from zero.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "db/Rounding.h"

namespace quorvane::db {

class Currency {
 public:
  constexpr Currency() = default;
  static Currency FromDouble(double value) {
    Currency c;
    c.units_ = static_cast<std::int64_t>(RoundMoney(value) * 10000.0 + (value >= 0 ? 0.5 : -0.5));
    return c;
  }
  static constexpr Currency FromUnits(std::int64_t tenThousandths) {
    Currency c;
    c.units_ = tenThousandths;
    return c;
  }

  // Ten-thousandths of the unit.
  constexpr std::int64_t Units() const { return units_; }
  double ToDouble() const { return static_cast<double>(units_) / 10000.0; }

  friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
  friend constexpr Currency operator+(Currency a, Currency b) { return FromUnits(a.units_ + b.units_); }
  friend constexpr Currency operator-(Currency a, Currency b) { return FromUnits(a.units_ - b.units_); }

 private:
  std::int64_t units_ = 0;
};

}  // namespace quorvane::db
