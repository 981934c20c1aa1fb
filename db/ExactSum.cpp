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

constexpr std::int64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

__int128 Pow10Wide(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

// An exact decimal number as base-10^9 limbs: limb i holds units of 10^(9 (i - kBias)),
// wide enough for the decimal of every double and sums of them. The limbs are kept
// unnormalised (any sign, any size up to the carry limit) while terms are added.
class ExactSum::Limbs {
 public:
  // Adds DIGITS x 10^EXPONENT.
  void Add(__int128 digits, int exponent) {
    if (digits == 0) return;
    const std::int64_t sign = digits < 0 ? -1 : 1;
    unsigned __int128 magnitude = digits < 0 ? -static_cast<unsigned __int128>(digits) : digits;
    // DIGITS x 10^EXPONENT = DIGITS x 10^offset x 10^(9 block).
    const auto block = static_cast<int>(FloorDiv(exponent, kDigits));
    const int offset = exponent - kDigits * block;
    for (int at = block + kBias; magnitude != 0; ++at) {
      const auto chunk = static_cast<std::int64_t>(magnitude % kBase);
      magnitude /= kBase;
      const std::int64_t scaled = chunk * kPow10Int[offset];  // < 10^17
      limb_[at] += sign * (scaled % kBase);
      limb_[at + 1] += sign * (scaled / kBase);
      if (at < lo_) lo_ = at;
      if (at + 1 > hi_) hi_ = at + 1;
    }
    // Each addition moves a limb by less than 1.1e9: normalise long before an int64
    // could overflow.
    if (++pending_ >= (1 << 30)) Normalize();
  }

  // The number as "[-]DIGITSeEXPONENT".
  std::string Text() {
    Normalize();
    if (hi_ < lo_ || (hi_ == lo_ && limb_[hi_] == 0)) return "0";
    // Lower limbs are now in [0, 10^9) and the top one carries the sign; a negative
    // number is written as its magnitude.
    const bool negative = limb_[hi_] < 0;
    if (negative) {
      for (int i = lo_; i <= hi_; ++i) limb_[i] = -limb_[i];
      Normalize();
    }
    std::string text = negative ? "-" : "";
    text += std::to_string(limb_[hi_]);
    char part[16];
    for (int i = hi_ - 1; i >= lo_; --i) {
      std::snprintf(part, sizeof part, "%09lld", static_cast<long long>(limb_[i]));
      text += part;
    }
    return text + "e" + std::to_string(kDigits * (lo_ - kBias));
  }

 private:
  static constexpr std::int64_t kBase = 1'000'000'000;
  static constexpr int kDigits = 9;
  static constexpr int kBias = 40;
  static constexpr int kCount = 90;

  // Carries every limb below the top one into [0, 10^9); the top one keeps the sign.
  void Normalize() {
    pending_ = 0;
    if (hi_ < lo_) return;
    for (int i = lo_; i < hi_; ++i) {
      const std::int64_t carry = FloorDiv(limb_[i], kBase);
      limb_[i] -= carry * kBase;
      limb_[i + 1] += carry;
    }
    while (hi_ + 1 < kCount && (limb_[hi_] >= kBase || limb_[hi_] <= -kBase)) {
      const std::int64_t carry = limb_[hi_] / kBase;
      limb_[hi_] -= carry * kBase;
      limb_[++hi_] += carry;
    }
    while (hi_ > lo_ && limb_[hi_] == 0) --hi_;
    while (lo_ < hi_ && limb_[lo_] == 0) ++lo_;
  }

  std::int64_t limb_[kCount] = {};
  int lo_ = kCount, hi_ = -1;  // the limbs in use
  std::int32_t pending_ = 0;   // additions since the last normalisation
};

ExactSum::ExactSum() = default;
ExactSum::~ExactSum() = default;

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
  if (!limbs_) limbs_ = std::make_unique<Limbs>();
  limbs_->Add(d.digits, d.exponent);
}

double ExactSum::Result() const {
  if (nan_ || (posInf_ && negInf_)) return std::numeric_limits<double>::quiet_NaN();
  if (posInf_) return std::numeric_limits<double>::infinity();
  if (negInf_) return -std::numeric_limits<double>::infinity();
  constexpr __int128 kExactInteger = __int128{1} << 53;
  if (!limbs_ && fixed_ > -kExactInteger && fixed_ < kExactInteger)
    return NearestDouble(static_cast<std::int64_t>(fixed_), -4);
  Limbs total = limbs_ ? *limbs_ : Limbs();
  total.Add(fixed_, -4);
  return NearestDouble(total.Text());
}

}  // namespace quorvane::db
