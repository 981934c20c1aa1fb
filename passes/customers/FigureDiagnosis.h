// FigureDiagnosis: why a customer's order value could not be computed, in the site's
// terms.
//
// The per-customer value scripts divide each order's price by its unit count: for a
// "Rolls" or "Cases" order the quantity times BagRoll, or AmtPerCart when BagRoll is 0
// or empty. When such a script fails (division by zero inside its TRY), a small query
// finds the customer's orders, among those the script reads, whose unit count is 0
// and says which fields make it so ("order 100267: Rolls order with BagRoll empty and
// AmtPerCart 0"). Reading only: nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {
namespace db {
class Connection;
}

enum class CustomerFigure { OpenOrders, StockOrders };

struct FigureDiagnosis {
  std::string reason;  // "order 100267: Rolls order with BagRoll empty and AmtPerCart 0"
  std::string group;   // the reason without the order numbers, shared by customers alike
};

// The orders of customer CODE that make FIGURE fail, or nullopt when none is found (the
// failure has another cause, and the engine's message is the better reason). The
// diagnostic query's own failure gives nullopt as well.
std::optional<FigureDiagnosis> DiagnoseCustomerFigure(db::Connection& connection, std::int64_t code,
                                                      CustomerFigure figure);

}  // namespace quorvane
