// The order pass: the pre-pass scripts, the order-selection rule and the per-order
// steps. For one order, in this order: production from the rolls of its last step,
// the billed and shipped sums, the product and finished-stock adjustments, the
// closing marks and the final shipped, billed and in-stock figures, then the save.
//
// The walk (BtnRunIntNewClick) puts the row into editing before ProcessCurrentOrder
// and guards it: an exception here ends the work on this order only, and the fields
// set before it stay in the row.
#include <stdexcept>
#include <string>

#include "app/UnQuorvane.h"
#include "db/AsciiCase.h"
#include "db/Date.h"
#include "db/ExactSum.h"
#include "passes/orders/ClosingRules.h"
#include "passes/orders/OrderSiteRules.h"
#include "passes/orders/ProcessType.h"
#include "passes/orders/RollQuery.h"
#include "passes/orders/UnitRule.h"

namespace quorvane {

void TFrmQuorvane::RunPrePassScripts() {
  const std::int64_t units = PrePassScriptUnits(TblOrder.RecordCount());
  EnterStep("QryUpdateStock2");
  progress.BeginStep(units);
  QryUpdateStock2.Close();
  QryUpdateStock2.ExecSQL();
  ListUncomputedFigures(QryUpdateStock2);
  progress.Done();
  EnterStep("QryUpdateSched");
  progress.BeginStep(units);
  QryUpdateSched.Close();
  QryUpdateSched.ExecSQL();
  ListUncomputedFigures(QryUpdateSched);
  progress.Done();
}

bool TFrmQuorvane::OrderSelected() {
  if (!IsSite(SiteProfile::SiteA1)) return true;
  // SiteA1 leaves closed orders that have shipments as they are.
  const bool closed = TblOrder.FieldByName("Lipat").AsString() == kLipatClosed;
  return !(closed && TblOrder.FieldByName("Shipped").AsInteger() != 0);
}

void TFrmQuorvane::CountRolls(std::string_view type, bool onlyWithImpressions) {
  position_.step = "roll query";
  const db::Field& order = TblOrder.FieldByName("Order");
  // Without a number the order has no rolls of its own; counting the rolls of order 0
  // instead would credit it with another row's production.
  if (order.IsNull()) throw std::runtime_error("the order has no order number to count rolls for");
  // The totals come from the grouped read of the next orders where it holds, else
  // from the order's own query: the same rolls and sums either way.
  RollTotals rolls;
  if (const auto ahead = rollTotalsAhead_.Find(order.AsInteger(), type)) {
    rolls = *ahead;
  } else {
    DbQuery.Close();
    DbQuery.SetText(RollQueryText(order.AsInteger(), type));
    DbQuery.Open();
    rolls = RollTotals{DbQuery.FieldByName("RFeet").AsInteger(), DbQuery.FieldByName("RLb").AsInteger(),
                       DbQuery.FieldByName("RImp").AsInteger()};
    DbQuery.Close();
  }
  if (onlyWithImpressions && rolls.imp == 0) return;
  const std::string unit = TblOrder.FieldByName("Unit").AsString();
  const db::Field& across = TblOrder.FieldByName("Across");
  // An empty Across reads as 0 like any null number; the operator fixes it differently
  // from a 0 typed in, so the reason tells the two apart.
  if (unit == "Feet" && across.IsNull()) throw std::domain_error("Feet order with Across empty");
  TblOrder.FieldByName("Totproduct").SetAsFloat(ProducedByUnit(unit, rolls, across.AsInteger()));
}

void TFrmQuorvane::ProcessCurrentOrder() {
  // The walk's own step name comes back when the order is done.
  const std::string walkStep = position_.step;
  // System is read once for the order; the company code matters only at SiteB.
  const std::string installation = InstallationId();
  const std::string company =
      env_.sites.Is(SiteProfile::SiteB, installation) ? CompanyCode() : std::string();
  const OrderSiteRules rules = OrderSiteRulesFor(env_.sites, installation, company);
  db::Field& totproduct = TblOrder.FieldByName("Totproduct");

  // Production is rebuilt from nothing.
  position_.step = "production totals";
  totproduct.SetAsFloat(0);

  // The customer whose Stockstart dates the finished stock. An unknown code leaves the
  // customer table where it was, and that customer's Stockstart is used.
  const db::Field& code = TblOrder.FieldByName("Code");
  if (!code.IsNull()) TblCustomer.FindKey(code.AsString());

  ProcessInputs process;
  process.colors = TblOrder.FieldByName("Colors").AsFloat();
  process.printing = TblOrder.FieldByName("Printing").AsBoolean();
  process.reprint = TblOrderExt.FieldByName("Reprint").AsBoolean();
  process.sub2 = TblOrdLam.FieldByName("Sub2").AsString();
  process.sub3 = TblOrdLam.FieldByName("Sub3").AsString();
  process.sub4 = TblOrdLam.FieldByName("Sub4").AsString();
  process.slitting = TblOrder.FieldByName("Slitting").AsBoolean();
  process.crimped = TblOrder.FieldByName("Crimped").AsString();
  process.converting = TblOrder.FieldByName("Converting").AsBoolean();
  process.extConverting = TblOrderExt.FieldByName("Converting").AsBoolean();
  const std::string processType = ProcessTypeOf(process);

  // The rolls of the last step give the production. Crimped and converted orders look
  // at both steps; bag-converting rolls, when they carry impressions, win.
  DbQuery.Close();
  if (processType == "C" || processType == "B") {
    CountRolls("C", true);
    CountRolls("B", true);
  } else if (!processType.empty() && processType != "G") {
    CountRolls(processType, false);
  }

  // Billed: invoice lines with a price, except the artwork and plates charge. Every
  // sum here is exact, so that it does not depend on the order of the lines.
  position_.step = "billed and shipped";
  db::ExactSum billed;
  for (tblintran.First(); !tblintran.Eof(); tblintran.Next()) {
    if (tblintran.FieldByName("Desc").AsString() != "Artwork & Plates" &&
        tblintran.FieldByName("Price").AsCurrency().Units() != 0)
      billed.Add(tblintran.FieldByName("Quantity").AsFloat());
  }
  const double billedSum = billed.Result();

  // Shipped: the visible bill-of-lading lines (the filter hides outsourced and
  // for-stock lines); some sites count a line only once its bill is marked shipped.
  db::ExactSum shipped;
  for (bltran.First(); !bltran.Eof(); bltran.Next()) {
    if (rules.shippedNeedsShippedHeader &&
        db::AsciiUpper(blhead.FieldByName("SHIPPED").AsString()) != "YES")
      continue;
    shipped.Add(bltran.FieldByName("QUANTITY").AsFloat());
  }
  const double shippedSum = shipped.Result();

  // Product rows: a first row with a total replaces the roll figure, otherwise the
  // totals are added to it; every figure is taken as a whole number.
  position_.step = "product and finished stock";
  if (rules.addProductTotals) {
    tblproduct2.First();
    if (!tblproduct2.Eof() && tblproduct2.FieldByName("Total").AsInteger() != 0)
      totproduct.SetAsFloat(0);
    for (; !tblproduct2.Eof(); tblproduct2.Next())
      totproduct.SetAsFloat(static_cast<double>(totproduct.AsInteger()) +
                            tblproduct2.FieldByName("Total").AsInteger());
  }

  // Finished stock dated strictly after the start dates (a null date is day 0, before
  // any real date).
  const db::Date custStart = TblCustomer.FieldByName("Stockstart").AsDateTime();
  const db::Date sysStart = TblSys.FieldByName("Stockstart").AsDateTime();
  db::ExactSum finishedAfterCustStart;
  db::ExactSum finishedAfterSysStart;
  for (tblordfinish2.First(); !tblordfinish2.Eof(); tblordfinish2.Next()) {
    const db::Date finished = tblordfinish2.FieldByName("Date").AsDateTime();
    const double total = tblordfinish2.FieldByName("Total").AsFloat();
    if (finished > custStart) finishedAfterCustStart.Add(total);
    if (finished > sysStart) finishedAfterSysStart.Add(total);
  }
  const double finishedSinceCustStart = finishedAfterCustStart.Result();
  const double finishedSinceSysStart = finishedAfterSysStart.Result();
  if (finishedSinceSysStart != 0)
    totproduct.SetAsFloat(totproduct.AsFloat() + finishedSinceSysStart);

  // Closing marks, from the figures stored before this run's.
  position_.step = "closing rules";
  ClosingFigures figures;
  figures.quantity = TblOrder.FieldByName("Quantity").AsFloat();
  figures.storedShipped = TblOrder.FieldByName("Shipped").AsFloat();
  figures.storedInstock = TblOrder.FieldByName("Instock").AsFloat();
  figures.totproduct = totproduct.AsFloat();
  figures.shippedSum = shippedSum;
  figures.finishedSinceCustStart = finishedSinceCustStart;
  figures.finishedSinceSysStart = finishedSinceSysStart;
  const ClosingMarks marks = ClosingMarksFor(figures, rules);
  if (marks.commPaid) TblOrder.FieldByName("CommPaid").SetAsBoolean(true);
  if (marks.close) TblOrder.FieldByName("Lipat").SetAsString(kLipatClosed);

  position_.step = "order figures";
  TblOrder.FieldByName("Shipped").SetAsFloat(shippedSum);
  TblOrder.FieldByName("Billed").SetAsFloat(billedSum);
  TblOrder.FieldByName("Instock").SetAsFloat(BandedInstock(figures.totproduct, shippedSum));
  postingOrder_ = true;
  TblOrder.Post();
  postingOrder_ = false;
  position_.step = walkStep;
}

}  // namespace quorvane
