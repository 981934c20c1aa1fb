// The order pass: the pre-pass scripts, the order-selection rule and the per-order
// steps (production totals, billed, shipped, closing marks, final figures).
#include "app/UnQuorvane.h"

namespace quorvane {

void TFrmQuorvane::RunPrePassScripts() {}

bool TFrmQuorvane::OrderSelected() { return true; }

void TFrmQuorvane::ProcessCurrentOrder() {}

}  // namespace quorvane
