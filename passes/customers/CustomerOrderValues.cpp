// The customer loop: for every customer in Code order, OpenOrders (valued the way the
// site profile says) and StockOrders (valued the same way everywhere), each computed by
// a small per-customer script and posted through TblCustomer on its own.
//
// Guarded opens (SiteA1's open-order script and the stock script) keep the customer's
// previous figure when they fail and list the customer in the report; the other opens,
// and every edit and post, stop the pass with the error.
#include "app/UnQuorvane.h"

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

bool TFrmQuorvane::OpenCustomerFigureGuarded(db::Query& query, std::int64_t code,
                                             const char* column) {
  try {
    db::RunGuarded(RuzuConnection, [&] { query.Open(); }, [&] { query.Close(); });
    return true;
  } catch (const db::DatabaseError& e) {
    // Only a failure of this customer's figure is kept to this customer.
    if (e.Fatal()) throw;
    RuzuConnection.CheckWorkIntact();
    // The engine's message names a script; the operator needs the order to fix.
    const auto diagnosis = DiagnoseCustomerFigure(
        RuzuConnection, code,
        std::string_view(column) == kStockOrders ? CustomerFigure::StockOrders : CustomerFigure::OpenOrders);
    const std::string record = "customer " + std::to_string(code) + " (" + column + ")";
    if (diagnosis)
      env_.report->Fail("customers", record, diagnosis->reason, diagnosis->group);
    else
      env_.report->Fail("customers", record, e.what());
    return false;
  }
}

void TFrmQuorvane::PostCustomerFigure(db::Query& query, const char* column) {
  const db::Currency value = query.FieldByName("OpenOrd").AsCurrency();
  TblCustomer.Edit();
  TblCustomer.FieldByName(column).SetAsCurrency(value);
  TblCustomer.Post();
}

void TFrmQuorvane::StoreCustomerOrderValues() {
  EnterStep("customer order values");
  for (TblCustomer.First(); !TblCustomer.Eof(); TblCustomer.Next()) {
    const std::int64_t code = TblCustomer.FieldByName("Code").AsInteger();
    position_.record = "customer " + std::to_string(code);
    StopIfRequested();

    // The identifier is read again for every customer.
    const std::string id = InstallationId();
    if (env_.sites.Is(SiteProfile::SiteA1, id)) {
      LoadScript(QryUpdOpenOrd, SiteA1OpenOrderTemplate(), code);
      if (OpenCustomerFigureGuarded(QryUpdOpenOrd, code, kOpenOrders))
        PostCustomerFigure(QryUpdOpenOrd, kOpenOrders);
    } else if (env_.sites.Is(SiteProfile::SiteB, id)) {
      QryUpdOpenOrdVrn.Close();
      QryUpdOpenOrdVrn.SetLine(kSelectionLineIndex, SelectionLine(code));
      QryUpdOpenOrdVrn.Open();
      PostCustomerFigure(QryUpdOpenOrdVrn, kOpenOrders);
    } else {
      QryUpdOpenOrd.SetLine(kSelectionLineIndex, SelectionLine(code));
      QryUpdOpenOrd.Open();
      PostCustomerFigure(QryUpdOpenOrd, kOpenOrders);
    }

    QryUpdOpenStock.Close();
    LoadScript(QryUpdOpenStock, StockValueTemplate(), code);
    if (OpenCustomerFigureGuarded(QryUpdOpenStock, code, kStockOrders))
      PostCustomerFigure(QryUpdOpenStock, kStockOrders);
    // The run's own bar does not move here; the views of the whole run do.
    progress.Done();
    env_.view->ShowRun(progress);
  }
  position_.record.clear();
}

}  // namespace quorvane
