/*
 * Lists, for each table the run uses, the columns its statements read, as one fixed
 * db::CheckedColumns held for the whole program.
 */
#include "passes/ColumnsRead.h"

namespace quorvane {

// A function-local static: it is built once, on the first call, with initialisation the language
// makes thread-safe. Every caller shares the one constant object, and no caller can change it.
const db::CheckedColumns& ColumnsTheRunReads() {
  // What the run's statements read (the datasets' fields, the scripts and the
  // customer statements), at every site profile.
  static const db::CheckedColumns columns = {
      {"BlHead", {"BOL"}},
      {"Btran", {"BOL", "ForStock", "FromStock", "ORDER", "OutSourced", "QUANTITY", "ReleaseNo"}},
      {"Cash", {"Amount", "Code", "Date", "Invoice", "Total"}},
      {"Customer", {"Avepaydays", "Balance", "Code", "Current", "Lpamount", "Lpdate", "Lsamount", "Lsdate",
                    "MtdDol", "MtdInv", "OpenOrders", "Opencr", "Over120", "Over30", "Over45", "Over60",
                    "Over90", "StockOrders", "Stockstart", "YtdDol", "YtdInv"}},
      {"FilmCost", {"Cost"}},
      {"InHead", {"Balance", "Code", "Date", "Invoice", "Paid", "Sub", "Total"}},
      {"InTran", {"Invoice", "Order", "Price", "Quantity", "ReleaseNo"}},
      {"OrSched", {"Billed", "Closed", "Order", "Qty", "ReleaseNo", "Shipped"}},
      {"OrdFinish", {"Date", "Order", "Total"}},
      {"OrdLam", {"Order", "Total", "Total2", "Total3", "Total4"}},
      {"OrdRaw", {"Feet", "Imp", "Item", "Lbs", "MSI", "Order", "PO", "Rolls"}},
      {"Order", {"Across", "AmtPerCart", "BagRoll", "Billed", "Code", "Colors", "CommPaid", "Converting",
                 "Date", "Duedate", "HideOrder", "Instock", "Instock2", "Order", "Price", "Printing",
                 "Quantity", "Shipped", "Slitting", "Total", "TotalPrice", "Totproduct"}},
      {"OrderExt", {"Converting", "CustFilm1", "CustFilm2", "CustFilm3", "CustFilm4", "Order", "Reprint",
                    "UseStock1", "UseStock2", "UseStock3", "UseStock4"}},
      {"OrderRolls", {"Cost", "Date", "Feet", "Hold", "Imp", "Lb", "LbsAvailable", "Lock", "Order", "Roll",
                      "Time"}},
      {"OrderTrans", {"OrderNo", "RunLbs", "SetupWasteLbs"}},
      {"Plant", {"ID"}},
      {"PoHead", {"Canceled", "Date", "Order", "PO", "Tag"}},
      {"PoTran", {"Item", "PO", "Package", "Quantity"}},
      {"Product", {"Order", "Total"}},
      {"Raw", {"Hold", "Inactive", "Lbs", "LbsAvailable", "LbsOrders", "MinStock", "MinStock2", "MinStock3",
               "NeedOrder", "OnOrder", "Stock", "ToPurchase", "UseStock"}},
      {"RawPlant", {"Available", "Designated", "Id", "InStock", "NeedPurchase", "OnHold", "OpenOrders",
                    "OpenPo", "UseStock"}},
      {"SysOptions", {"Plant"}},
      {"System", {"RawStart", "Stockstart"}},
  };
  // The reference stays valid until the program ends, so callers may keep it.
  return columns;
}

}  // namespace quorvane
