#include "db/Rounding.h"

#include <cstdint>
#include <cstdlib>

#include "db/Decimal.h"

namespace quorvane::db::detail {

double RoundDecimalDigits(double x, int places, Ties ties) {
  if (x == 0 || !std::isfinite(x)) return x;
  const Decimal d = DecimalOf(x);
  // X's decimal is D.digits units of 10^(D.exponent); the last place kept is 10^-PLACES.
  const int drop = -(d.exponent + places);
  if (drop <= 0) return NearestDouble(d.digits, d.exponent);  // nothing below the last place
  // Fewer than 16 digits: dropping 16 or more leaves less than a tenth of the last place.
  if (drop > 15) return std::copysign(0.0, x);
  std::int64_t unit = 1;
  for (int i = 0; i < drop; ++i) unit *= 10;
  const std::int64_t magnitude = std::llabs(d.digits);
  std::int64_t kept = magnitude / unit;
  const std::int64_t rest = magnitude % unit;
  const std::int64_t half = unit / 2;
  if (rest > half || (rest == half && (ties == Ties::AwayFromZero || kept % 2 != 0))) ++kept;
  return std::copysign(NearestDouble(kept, -places), x);
}

}  // namespace quorvane::db::detail
