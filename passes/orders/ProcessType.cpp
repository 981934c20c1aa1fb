#include "passes/orders/ProcessType.h"

#include "db/AsciiCase.h"

namespace quorvane {

std::string ProcessTypeOf(const ProcessInputs& in) {
  std::string type;
  // Later steps override earlier ones: the last step that applies is the one whose
  // rolls are the order's finished production.
  if (in.colors > 0 && !in.printing) type = "P";
  if (in.reprint) type = "G";
  if (!in.sub2.empty()) type = "L1";
  if (!in.sub3.empty()) type = "L2";
  if (!in.sub4.empty()) type = "L3";
  if (in.slitting) type = "S";
  // Crimping and bag converting count only while the order's own Converting is off.
  if (db::AsciiUpper(in.crimped) == "YES" && !in.converting) type = "C";
  if (in.extConverting && !in.converting) type = "B";
  return type;
}

}  // namespace quorvane
