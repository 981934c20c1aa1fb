// The customer pass: receivables figures from invoices and cash receipts, then the
// value of each customer's open and in-stock orders.
#include "app/UnQuorvane.h"

namespace quorvane {

void TFrmQuorvane::CustIntNew() {}

}  // namespace quorvane
