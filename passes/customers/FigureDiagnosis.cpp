#include "passes/customers/FigureDiagnosis.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "db/Query.h"
#include "db/SqlQuote.h"

namespace quorvane {
namespace {

// The orders the value scripts read (their WHERE clauses) whose unit count is 0. The
// open-order script leaves out more orders than this, so its diagnosis may name an
// order it never read only when the failure has another cause too; the stock script's
// selection is given whole.
std::string DiagnosticQuery(std::int64_t code, CustomerFigure figure) {
  std::string where = fmt::format(
      "\"Code\" = {} and (\"Unit\" = 'Rolls' or \"Unit\" = 'Cases') and (\"BagRoll\" = 0 or \"BagRoll\" is null) "
      "and \"AmtPerCart\" = 0 and \"TotalPrice\" <> 0 and \"Quantity\" > 1",
      code);
  if (figure == CustomerFigure::StockOrders)
    where += " and \"Instock\" > 0 and \"TypeofOrder\" <> " + db::QuoteText("CANCELED") +
             " and (\"HideOrder\" <> True or \"HideOrder\" is null)";
  else
    where += " and \"Lipat\" <> " + db::QuoteText("CLOSE") + " and \"Shipped\" < \"Quantity\"" +
             " and \"TypeofOrder\" <> " + db::QuoteText("ON HOLD") + " and \"TypeofOrder\" <> " +
             db::QuoteText("CANCELED");
  return "select \"Order\", \"Unit\", \"BagRoll\" from \"Order\" where " + where + " order by \"Order\"";
}

}  // namespace

std::optional<FigureDiagnosis> DiagnoseCustomerFigure(db::Connection& connection, std::int64_t code,
                                                      CustomerFigure figure) {
  // Per kind of fault ("Rolls order with BagRoll empty and AmtPerCart 0"), its orders.
  std::vector<std::pair<std::string, std::vector<std::string>>> faults;
  try {
    db::GuardedUnit guard(connection);
    db::Query query(connection, "QryFigureDiagnosis");
    query.SetText(DiagnosticQuery(code, figure));
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const db::Field& bagRoll = query.FieldByName("BagRoll");
      const std::string fault = fmt::format("{} order with BagRoll {} and AmtPerCart 0",
                                            query.FieldByName("Unit").AsString(), bagRoll.IsNull() ? "empty" : "0");
      auto it = std::find_if(faults.begin(), faults.end(), [&](const auto& f) { return f.first == fault; });
      if (it == faults.end()) it = faults.insert(faults.end(), {fault, {}});
      it->second.push_back(query.FieldByName("Order").AsString());
    }
    query.Close();
    guard.Completed();
  } catch (const db::DatabaseError& e) {
    if (e.Fatal()) throw;
    return std::nullopt;
  }
  if (faults.empty()) return std::nullopt;

  const char* figureName = figure == CustomerFigure::StockOrders ? "value of stock orders" : "value of open orders";
  FigureDiagnosis d;
  std::vector<std::string> reasons;
  std::vector<std::string> groups;
  for (const auto& [fault, orders] : faults) {
    reasons.push_back(fmt::format("order{} {}: {}", orders.size() == 1 ? "" : "s", fmt::join(orders, ", "), fault));
    groups.push_back(fault);
  }
  d.reason = fmt::format("{}", fmt::join(reasons, "; "));
  d.group = fmt::format("{} not computed: {} (its unit count is 0)", figureName, fmt::join(groups, "; "));
  return d;
}

}  // namespace quorvane
