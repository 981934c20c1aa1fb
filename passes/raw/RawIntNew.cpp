// The raw-material pass: closes purchase orders received over 90 %, recomputes the
// stock positions of every raw material (overall and, with the plant option, per
// plant), the purchase needs of every active raw material, and then walks the raw
// materials for the pounds available and the quantity to purchase.
#include <string>
#include <vector>

#include "app/UnQuorvane.h"
#include "passes/raw/NeedScriptLine.h"
#include "passes/raw/PurchaseQuantity.h"

namespace quorvane {

namespace {
constexpr const char* kRawPass = "raw materials";
}  // namespace

void TFrmQuorvane::RunRawScript(db::Query& query) {
  EnterStep(query.Component());
  query.Close();
  query.ExecSQL();
  ListUncomputedFigures(query);
  query.Close();
  progress.Done();
  env_.view->ShowRun(progress);
}

std::vector<std::string> TFrmQuorvane::ActiveRawDescriptions() {
  EnterStep("active raw materials");
  db::Query active(RuzuConnection, "QryActiveRaw");
  active.SetText(
      "SELECT DISTINCT \"Desc\" FROM Raw WHERE Inactive IS NULL OR Inactive <> True "
      "ORDER BY \"Desc\"");
  active.Open();
  // Descriptions are taken as the datasets read them (without trailing blanks), so
  // two stored spellings that read the same run the script once. A raw material
  // without a description is left out: orders name their materials by description,
  // and an empty one would match every empty lamination layer.
  std::vector<std::string> descriptions;
  for (; !active.Eof(); active.Next()) {
    std::string description = active.FieldByName("Desc").AsString();
    if (description.empty()) continue;
    if (descriptions.empty() || descriptions.back() != description)
      descriptions.push_back(std::move(description));
  }
  active.Close();
  return descriptions;
}

void TFrmQuorvane::RunNeedScript(const std::string& description) {
  position_.record = "raw material " + description;
  StopIfRequested();
  QueryNeedOrderP.Close();
  QueryNeedOrderP.SetLine(kNeedScriptRawLine, NeedScriptRawLine(description));
  RunRawScript(QueryNeedOrderP);
  // The script empties its work table and fills it again, for every raw material: on
  // a server the emptied rows' space is reclaimed now, else every run of the script
  // would read all the rows of the runs before it.
  RuzuConnection.ReclaimSpace("SetTemp");
}

void TFrmQuorvane::RawIntNew() {
  position_ = {kRawPass, "", ""};

  RunRawScript(QryClosePoOver90);

  position_.step = "TblRaw";
  TblRaw.Open();
  // The scripts (the one above counted done), the need script's runs once known, and
  // the walk over the raw materials as one step, which moves per raw material.
  progress.BeginPass(2, kRawPass, 3);
  progress.Done();

  RunRawScript(QryGetValue);

  position_.step = "TblSysOptions";
  TblSysOptions.Open();
  TblSysOptions.First();
  if (TblSysOptions.FieldByName("Plant").AsBoolean()) {
    progress.AddToTotal(1);
    RunRawScript(QryGetValuePlant);
  }

  // The need figures of every active raw material, each computed by its own run of
  // the need script; SetTemp keeps the rows of the last one.
  const std::vector<std::string> descriptions = ActiveRawDescriptions();
  progress.AddToTotal(static_cast<std::int64_t>(descriptions.size()));
  for (const std::string& description : descriptions) RunNeedScript(description);
  position_.record.clear();

  EnterStep("purchase quantities");
  progress.BeginStep(1);
  db::Field& desc = TblRaw.FieldByName("Desc");
  db::Field& lbs = TblRaw.FieldByName("Lbs");
  db::Field& lbsOrders = TblRaw.FieldByName("LbsOrders");
  db::Field& lbsAvailable = TblRaw.FieldByName("LbsAvailable");
  db::Field& needOrder = TblRaw.FieldByName("NeedOrder");
  db::Field& onOrder = TblRaw.FieldByName("OnOrder");
  db::Field& minStock = TblRaw.FieldByName("MinStock");
  db::Field& toPurchase = TblRaw.FieldByName("ToPurchase");
  for (TblRaw.First(); !TblRaw.Eof(); TblRaw.Next()) {
    position_.record = "raw material " + desc.AsString();
    StopIfRequested();
    bar.StepBy(1);
    progress.StatementDone();
    ProcessMessages();
    TblRaw.Edit();
    lbsAvailable.SetAsFloat(lbs.AsFloat() - lbsOrders.AsFloat());
    toPurchase.SetAsFloat(PurchaseQuantity(needOrder.AsFloat(), onOrder.AsFloat(),
                                           lbs.AsFloat(), minStock.AsFloat()));
    TblRaw.Post();
  }
  position_.record.clear();

  // QueryDB still holds the customer pass's last statement; it is closed, not run
  // again (running it again would subtract the open credits a second time).
  progress.Done();
  position_.step = "";
  QueryDB.Close();
  bar.SetPosition(0);
}

}  // namespace quorvane
