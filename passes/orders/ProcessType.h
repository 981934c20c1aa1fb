// Process type: the production step whose rolls measure what an order has produced.
//
// The type is the roll Type code of the order's last production step: "" (no process),
// "P" printing, "G" reprint, "L1".."L3" lamination, "S" slitting, "C" crimping, "B" bag
// converting. The tests run from the first step to the last and each test that holds
// replaces the value, so the last step that applies wins (B, C, S, L3, L2, L1, G, P).
#pragma once

#include <string>

namespace quorvane {

// What the precedence looks at, as the datasets read it: an order without an OrderExt
// or OrdLam row reads false and "" for those values.
struct ProcessInputs {
  double colors = 0;           // Order.Colors
  bool printing = false;       // Order.Printing
  bool reprint = false;        // OrderExt.Reprint
  std::string sub2;            // OrdLam.Sub2
  std::string sub3;            // OrdLam.Sub3
  std::string sub4;            // OrdLam.Sub4
  bool slitting = false;       // Order.Slitting
  std::string crimped;         // Order.Crimped
  bool converting = false;     // Order.Converting
  bool extConverting = false;  // OrderExt.Converting
};

std::string ProcessTypeOf(const ProcessInputs& in);

}  // namespace quorvane
