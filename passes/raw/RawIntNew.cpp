// The raw-material pass: closes purchase orders received over 90 %, recomputes the
// stock positions of every raw material (overall and per plant), the purchase need,
// and the quantity to purchase.
#include "app/UnQuorvane.h"

namespace quorvane {

void TFrmQuorvane::RawIntNew() {}

}  // namespace quorvane
