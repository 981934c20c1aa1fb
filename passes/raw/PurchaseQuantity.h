// PurchaseQuantity: the quantity of a raw material to purchase.
//
// The shortfall is what the open orders need, less what is on order and in stock. It
// is stored in the integer ToPurchase column, so it becomes a whole number the way
// the dataset layer stores a float there (halves to the even neighbour); a positive
// minimum stock is then added on top, shortfall or not, and a negative result is 0.
#pragma once

namespace quorvane {

// The whole number to store in Raw.ToPurchase. All arguments as read from Raw (a null
// column reads 0).
double PurchaseQuantity(double needOrder, double onOrder, double lbs, double minStock);

}  // namespace quorvane
