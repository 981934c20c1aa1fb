// Closing rules: the marks an order earns (commission paid, Lipat "CLOSE") and its
// final in-stock figure.
//
// The shipped and in-stock figures the rules compare are the STORED ones, written by
// the previous run or the rest of the system, so an order that passes 90 % of its
// quantity is marked by the next run. Q90 is Quantity * 90 / 100 in real numbers;
// comparisons are strict. The rules only ever set marks, never clear them.
#pragma once

#include "passes/orders/OrderSiteRules.h"

namespace quorvane {

struct ClosingFigures {
  double quantity = 0;                // Order.Quantity
  double storedShipped = 0;           // Order.Shipped before this run writes it
  double storedInstock = 0;           // Order.Instock before this run writes it
  double totproduct = 0;              // the production just recomputed
  double shippedSum = 0;              // this run's shipped lines
  double finishedSinceCustStart = 0;  // finished stock after the customer's Stockstart
  double finishedSinceSysStart = 0;   // finished stock after System.Stockstart
};

struct ClosingMarks {
  bool commPaid = false;  // set CommPaid to true
  bool close = false;     // set Lipat to "CLOSE"
};

inline constexpr const char* kLipatClosed = "CLOSE";

ClosingMarks ClosingMarksFor(const ClosingFigures& f, const OrderSiteRules& rules);

// The in-stock figure to store: Totproduct - shipped, except that a remainder that
// reads as the whole number -1, 0 or 1 (ties to even: -1.5 < x < 1.5) is stored as 0.
double BandedInstock(double totproduct, double shippedSum);

}  // namespace quorvane
