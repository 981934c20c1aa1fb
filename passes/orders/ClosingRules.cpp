/*
 * Decides the commission and closing marks an order earns from its stored and recomputed figures,
 * and bands the in-stock remainder that is stored.
 */
#include "passes/orders/ClosingRules.h"

#include <cmath>

#include "db/Rounding.h"

namespace quorvane {

ClosingMarks ClosingMarksFor(const ClosingFigures& f, const OrderSiteRules& rules) {
  // Example: quantity 1000 gives q90 900; a stored shipped of 900 earns no mark, 900.5 does.
  const double q90 = f.quantity * 90 / 100;
  ClosingMarks m;
  if (rules.commPaidWhenShipped && f.storedShipped > q90) m.commPaid = true;
  if (rules.closeWhenShipped && f.storedShipped > q90) m.close = true;
  if (rules.closeWhenProduced && f.totproduct > q90) m.close = true;
  if (rules.commPaidByFinishedStock && f.finishedSinceSysStart != 0) {
    const bool shippedAllFinished = f.storedShipped >= f.finishedSinceSysStart &&
                                    f.finishedSinceCustStart <= f.shippedSum;
    const bool shippedAllOrdered = f.storedShipped >= f.quantity && f.storedInstock <= 0;
    if (shippedAllFinished || shippedAllOrdered) m.commPaid = true;
  }
  return m;
}

double BandedInstock(double totproduct, double shippedSum) {
  const double instock = totproduct - shippedSum;
  // Example: 1.4 rounds to 1 and is stored as 0; 1.5 rounds to 2 and stays 1.5.
  return std::fabs(db::RoundHalfEven(instock)) <= 1 ? 0.0 : instock;
}

}  // namespace quorvane
