// ExactSum: a sum of numbers that does not depend on the order of its terms.
//
// Each real term counts as the decimal it stands for (Decimal.h: its 15 significant
// digits); integers count as themselves. The decimals are added exactly, with no
// rounding at any step, and Result() is the double nearest to the exact total. So the
// same terms give the same result in every order (a plain floating-point sum does not:
// eighteen rolls of one decimal each that add up to 8,209.5 come out 8,209.4999... in
// one order and 8,209.5000... in another), and the total of decimals is the decimal
// total (0.1 ten times and 8199.5 give exactly 8200.5). PostgreSQL's
// sum(x::numeric)::float8 gives the same figure.
//
// Cost: a term with at most 4 decimals (every money value, and the quantities of the
// sample data) is a few multiplications and an integer addition; any other real term
// is formatted once (Decimal.h) and added into an array of decimal limbs, which is
// allocated with the first such term.
#pragma once

#include <cstdint>
#include <memory>

namespace quorvane::db {

class ExactSum {
 public:
  ExactSum();
  ~ExactSum();
  ExactSum(const ExactSum&) = delete;
  ExactSum& operator=(const ExactSum&) = delete;

  void Add(double x);
  void Add(std::int64_t x) { fixed_ += static_cast<__int128>(x) * kFixedScale; }

  // The double nearest to the exact total (0 for no terms). An infinite term makes it
  // that infinity; infinities of both signs or a NaN make it NaN.
  double Result() const;

 private:
  static constexpr std::int64_t kFixedScale = 10000;  // fixed_ counts ten-thousandths
  class Limbs;

  __int128 fixed_ = 0;              // the terms with at most 4 decimals
  std::unique_ptr<Limbs> limbs_;    // the other terms
  bool posInf_ = false, negInf_ = false, nan_ = false;
};

}  // namespace quorvane::db
