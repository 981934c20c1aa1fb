#include "db/ExactSum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "db/Decimal.h"
#include "db/Rounding.h"

namespace quorvane::db {
namespace {

constexpr std::int64_t kLimbBase = 1'000'000'000;
constexpr std::int64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Floor division and the matching non-negative remainder.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

__int128 Pow10Wide(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

void ExactSum::Add(double x) {
  if (!std::isfinite(x)) {
    if (std::isnan(x)) nan_ = true;
    else if (x > 0) posInf_ = true;
    else negInf_ = true;
    return;
  }
  // At most 4 decimals: X times 10^k lands exactly on a whole number of at most 15
  // digits, which is then X's decimal (the product's rounding is far below the 15th
  // digit). Checked from k = 0 up, so whole numbers cost one test.
  for (int k = 0; k <= 4; ++k) {
    const double s = x * detail::kPow10[k];
    if (s == std::nearbyint(s) && std::fabs(s) < 1e15) {
      fixed_ += static_cast<__int128>(static_cast<std::int64_t>(s)) * kPow10Int[4 - k];
      return;
    }
  }
  const Decimal d = DecimalOf(x);
  if (d.exponent >= -4 && d.exponent <= 18) {
    fixed_ += static_cast<__int128>(d.digits) * Pow10Wide(d.exponent + 4);
    return;
  }
  AddDecimal(d.digits, d.exponent);
}

void ExactSum::AddDecimal(__int128 digits, int exponent) {
  if (digits == 0) return;
  const std::int64_t sign = digits < 0 ? -1 : 1;
  unsigned __int128 magnitude = digits < 0 ? -static_cast<unsigned __int128>(digits) : digits;
  // DIGITS x 10^EXPONENT = DIGITS x 10^offset x 10^(9 block).
  const auto block = static_cast<int>(FloorDiv(exponent, kLimbDigits));
  const int offset = exponent - kLimbDigits * block;
  int at = block + kLimbBias;
  for (; magnitude != 0; ++at) {
    const auto chunk = static_cast<std::int64_t>(magnitude % kLimbBase);
    magnitude /= kLimbBase;
    const std::int64_t scaled = chunk * kPow10Int[offset];  // < 10^17
    limbs_[at] += sign * (scaled % kLimbBase);
    limbs_[at + 1] += sign * (scaled / kLimbBase);
    if (at < lo_) lo_ = at;
    if (at + 1 > hi_) hi_ = at + 1;
  }
  // Each addition moves a limb by less than 1.1e9; normalise long before int64 could
  // overflow.
  if (++pendingCarries_ >= (1 << 30)) Normalize();
}

void ExactSum::Normalize() {
  pendingCarries_ = 0;
  if (hi_ < lo_) return;
  for (int i = lo_; i < hi_; ++i) {
    const std::int64_t carry = FloorDiv(limbs_[i], kLimbBase);
    limbs_[i] -= carry * kLimbBase;
    limbs_[i + 1] += carry;
  }
  while (hi_ + 1 < kLimbs && (limbs_[hi_] >= kLimbBase || limbs_[hi_] <= -kLimbBase)) {
    const std::int64_t carry = limbs_[hi_] / kLimbBase;
    limbs_[hi_] -= carry * kLimbBase;
    limbs_[++hi_] += carry;
  }
  while (hi_ > lo_ && limbs_[hi_] == 0) --hi_;
  while (lo_ < hi_ && limbs_[lo_] == 0) ++lo_;
}

double ExactSum::Result() const {
  if (nan_ || (posInf_ && negInf_)) return std::numeric_limits<double>::quiet_NaN();
  if (posInf_) return std::numeric_limits<double>::infinity();
  if (negInf_) return -std::numeric_limits<double>::infinity();
  constexpr __int128 kExactInteger = __int128{1} << 53;
  if (hi_ < lo_ && fixed_ > -kExactInteger && fixed_ < kExactInteger)
    return NearestDouble(static_cast<std::int64_t>(fixed_), -4);

  ExactSum total = *this;
  total.AddDecimal(fixed_, -4);
  total.Normalize();
  if (total.hi_ < total.lo_ || (total.hi_ == total.lo_ && total.limbs_[total.hi_] == 0)) return 0.0;
  // Lower limbs are now in [0, 10^9) and the top one carries the sign; a negative
  // total is written as its magnitude.
  const bool negative = total.limbs_[total.hi_] < 0;
  if (negative) {
    for (int i = total.lo_; i <= total.hi_; ++i) total.limbs_[i] = -total.limbs_[i];
    total.Normalize();
  }
  std::string text = negative ? "-" : "";
  text += std::to_string(total.limbs_[total.hi_]);
  char limb[16];
  for (int i = total.hi_ - 1; i >= total.lo_; --i) {
    std::snprintf(limb, sizeof limb, "%09lld", static_cast<long long>(total.limbs_[i]));
    text += limb;
  }
  text += "e" + std::to_string(kLimbDigits * (total.lo_ - kLimbBias));
  // Correctly rounded; no decimal point, so the locale cannot matter.
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace quorvane::db
