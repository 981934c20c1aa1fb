// The quantity to purchase; see PurchaseQuantity.h.
#include "passes/raw/PurchaseQuantity.h"

#include "db/Rounding.h"

namespace quorvane {

double PurchaseQuantity(double needOrder, double onOrder, double lbs, double minStock) {
  // Each value goes through the integer column, so each is rounded as the column
  // stores it: first the shortfall, then the shortfall plus the minimum stock.
  double toPurchase = db::RoundHalfEven(needOrder - onOrder - lbs);
  if (minStock > 0) toPurchase = db::RoundHalfEven(toPurchase + minStock);
  if (toPurchase < 0) toPurchase = 0;
  return toPurchase;
}

}  // namespace quorvane
