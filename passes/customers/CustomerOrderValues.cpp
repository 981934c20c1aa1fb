// The customer loop: for every customer in Code order, OpenOrders (valued the way the
// site profile says) and StockOrders (valued the same way everywhere), each computed by
// a small per-customer script and posted through TblCustomer on its own.
//
// Guarded opens (SiteA1's open-order script and the stock script) keep the customer's
// previous figure when they fail and list the customer in the report; the other opens,
// and every edit and post, stop the pass with the error.
//
// On a server, where every statement waited for costs a round trip, the figures whose
// scripts only read (the stored open-order script and the stock script) are read for
// the next customers of the snapshot group in one grouped statement each
// (CustomerFigureAhead) and served from it; a customer they cannot serve runs its own
// script as above. SiteA1's open-order script repairs the customer's orders first, so
// at SiteA1 both figures stay per customer: the stock value reads what it repaired.
#include "app/UnQuorvane.h"

#include "app/RedoableWalk.h"
#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "passes/customers/FigureDiagnosis.h"
#include "passes/customers/OpenOrderScripts.h"

namespace quorvane {
namespace {

constexpr const char* kOpenOrders = "OpenOrders";
constexpr const char* kStockOrders = "StockOrders";

// Loads the fixed lines of a per-customer script with CODE's selection line; the fixed
// lines are shared, only the selection line is made for the customer.
template <size_t N>
void LoadScript(db::Query& query, const std::array<std::string, N>& fixedLines, std::int64_t code) {
  query.Clear();
  for (size_t i = 0; i < N; ++i)
    query.Add(i == kSelectionLineIndex ? SelectionLine(code) : fixedLines[i]);
}

}  // namespace

bool TFrmQuorvane::OpenCustomerFigureGuarded(db::Query& query, std::int64_t code, const char* column,
                                             std::vector<CustomerFigureFailure>& failures) {
  try {
    db::RunGuarded(RuzuConnection, [&] { query.Open(); }, [&] { query.Close(); });
    return true;
  } catch (const db::DatabaseError& e) {
    // Only a failure of this customer's figure is kept to this customer. A conflict
    // with another program's write goes to the customer's own unit, which runs the
    // customer again.
    if (e.Fatal() || (e.Conflict() && RuzuConnection.InGuardedUnit())) throw;
    RuzuConnection.CheckWorkIntact();
    // The engine's message names a script; the operator needs the order to fix.
    const auto diagnosis = DiagnoseCustomerFigure(
        RuzuConnection, code,
        std::string_view(column) == kStockOrders ? CustomerFigure::StockOrders : CustomerFigure::OpenOrders);
    std::string record = "customer " + std::to_string(code) + " (" + column + ")";
    if (diagnosis)
      failures.push_back({std::move(record), diagnosis->reason, diagnosis->group});
    else
      failures.push_back({std::move(record), e.what(), {}});
    return false;
  }
}

void TFrmQuorvane::PostCustomerFigure(db::Query& query, const char* column) {
  const db::Currency value = query.FieldByName("OpenOrd").AsCurrency();
  TblCustomer.Edit();
  TblCustomer.FieldByName(column).SetAsCurrency(value);
  TblCustomer.Post();
}

void TFrmQuorvane::PostCustomerValues(std::optional<db::Currency> openOrders, std::optional<db::Currency> stockOrders) {
  if (!openOrders && !stockOrders) return;
  TblCustomer.Edit();
  if (openOrders) TblCustomer.FieldByName(kOpenOrders).SetAsCurrency(*openOrders);
  if (stockOrders) TblCustomer.FieldByName(kStockOrders).SetAsCurrency(*stockOrders);
  TblCustomer.Post();
}

void TFrmQuorvane::StoreCurrentCustomerFigures(std::int64_t code, std::vector<CustomerFigureFailure>& failures) {
  // The identifier is read again for every customer.
  const std::string id = InstallationId();
  const bool siteA1 = env_.sites.Is(SiteProfile::SiteA1, id);
  // The codes of the walk's next customers, for the figures read ahead.
  const CustomerFigureAhead::NextCodes nextCodes = [this] { return TblCustomer.ReadAheadValues("Code"); };
  std::optional<db::Currency> openAhead;
  if (siteA1) {
    LoadScript(QryUpdOpenOrd, SiteA1OpenOrderTemplate(), code);
    if (OpenCustomerFigureGuarded(QryUpdOpenOrd, code, kOpenOrders, failures))
      PostCustomerFigure(QryUpdOpenOrd, kOpenOrders);
  } else if (env_.sites.Is(SiteProfile::SiteB, id)) {
    QryUpdOpenOrdVrn.Close();
    QryUpdOpenOrdVrn.SetLine(kSelectionLineIndex, SelectionLine(code));
    QryUpdOpenOrdVrn.Open();
    PostCustomerFigure(QryUpdOpenOrdVrn, kOpenOrders);
  } else if (!(openAhead = openOrdersAhead_.Find(QryUpdOpenOrd.Lines(), code, nextCodes))) {
    QryUpdOpenOrd.SetLine(kSelectionLineIndex, SelectionLine(code));
    QryUpdOpenOrd.Open();
    PostCustomerFigure(QryUpdOpenOrd, kOpenOrders);
  }

  static const std::vector<std::string> stockLines(StockValueTemplate().begin(), StockValueTemplate().end());
  const auto stockAhead = siteA1 ? std::nullopt : stockOrdersAhead_.Find(stockLines, code, nextCodes);
  // The figures read ahead are saved together: one write of the customer's row.
  PostCustomerValues(openAhead, stockAhead);
  if (stockAhead) return;
  QryUpdOpenStock.Close();
  LoadScript(QryUpdOpenStock, StockValueTemplate(), code);
  if (OpenCustomerFigureGuarded(QryUpdOpenStock, code, kStockOrders, failures))
    PostCustomerFigure(QryUpdOpenStock, kStockOrders);
}

void TFrmQuorvane::StoreCustomerOfWalk() {
  const std::int64_t code = TblCustomer.FieldByName("Code").AsInteger();
  position_.record = "customer " + std::to_string(code);
  StopIfRequested();

  std::vector<CustomerFigureFailure> failures;
  const auto listFailures = [&] {
    for (auto& f : failures) env_.report->Fail("customers", std::move(f.record), std::move(f.reason), std::move(f.group));
  };
  try {
    db::RunGuarded(
        RuzuConnection,
        [&] {
          failures.clear();
          StoreCurrentCustomerFigures(code, failures);
        },
        [&] {
          TblCustomer.Cancel();
          for (db::Query* q : {&QryUpdOpenOrd, &QryUpdOpenOrdVrn, &QryUpdOpenStock}) q->Close();
        });
  } catch (...) {
    listFailures();
    throw;
  }
  listFailures();
}

void TFrmQuorvane::StoreCustomerOrderValues() {
  EnterStep("customer order values");
  // Each customer's reads and writes run in a guarded unit, so that the loop's groups
  // may read from one snapshot (on a server): the customers the walk read ahead and
  // the identifier read once serve every customer of the group, and a conflict with
  // another program's write runs the customer again from its row as stored. Its
  // figures that could not be computed are listed once, as its last attempt left them.
  // On a server the customer's row is posted without waiting for the answer, and a
  // group whose post failed is done again (RedoableWalk.h).
  openOrdersAhead_.StartWalk();
  stockOrdersAhead_.StartWalk();
  RedoableWalk walk{.connection = RuzuConnection,
                    .table = TblCustomer,
                    .report = *env_.report,
                    .pass = "customers",
                    .doRecord = [this](bool) { StoreCustomerOfWalk(); },
                    .afterRecord =
                        [this] {
                          // The run's own bar does not move here; the views of the whole run do.
                          progress.Done();
                          env_.view->ShowRun(progress);
                        },
                    .stopRequested = [this] { return StopRequested(); }};
  walk.Run();
  position_.record.clear();
}

}  // namespace quorvane
