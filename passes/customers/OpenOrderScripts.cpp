/*
 * Builds the per-customer lines of the open-order and stock-value scripts. Each template is a
 * function-local static array, built on its first call, whose entry at kSelectionLineIndex is left
 * empty. The per-customer functions copy a template and write that customer's selection line into
 * the copy, so the shared template never changes. Both templates splice in the same unit-count
 * fragment, so the two scripts divide by the same expression.
 */
#include "passes/customers/OpenOrderScripts.h"

#include "db/SqlQuote.h"
#include "passes/customers/CustomerDates.h"

namespace quorvane {
namespace {

// The unit count of an order: rolls and cases count their bags (BagRoll per unit, or
// AmtPerCart when BagRoll is 0); any other unit counts itself.
constexpr std::string_view kUnitCount =
    "(\"Quantity\"* iif(\"BagRoll\"<>0, \"BagRoll\", \"AmtPerCart\") ) ,\"Quantity\")";

// N is deduced from the template, so one helper serves both scripts; each call returns its own
// copy.
template <size_t N>
std::array<std::string, N> WithSelection(const std::array<std::string, N>& lines, std::int64_t code) {
  std::array<std::string, N> out = lines;
  out[kSelectionLineIndex] = SelectionLine(code);
  return out;
}

}  // namespace

// std::to_string writes only digits and a possible minus sign, e.g. 77 gives "Set SelCode = 77;".
std::string SelectionLine(std::int64_t code) { return "Set SelCode = " + std::to_string(code) + ";"; }

const std::array<std::string, kSiteA1OpenOrderLineCount>& SiteA1OpenOrderTemplate() {
  // The two repair updates come before the TRY select and use the same customer code, so the
  // select reads the repaired AmtPerCart and Shipped values.
  static const std::array<std::string, kSiteA1OpenOrderLineCount> lines = {
      std::string(kDeclareSelCode),
      "",
      "update \"Order\" set \"AmtPerCart\" = 1 where \"AmtPerCart\" =0 and \"Code\" = selcode;",
      "update \"Order\" set \"Shipped\" = 0 where \"Shipped\" is null and \"Code\" = selcode;",
      "TRY select cast( sum( (\"TotalPrice\"/ iif(\"Unit\"='Rolls' or \"Unit\" = 'Cases', " +
          std::string(kUnitCount) + " ) * ( iif(\"Unit\"='Rolls' or \"Unit\" = 'Cases',",
      " " + std::string(kUnitCount) + " - \"Shipped\" ) ) as sql_Money) as OpenOrd",
      "from \"Order\" where  (\"Lipat\" <> " + db::QuoteText("CLOSE") +
          ") and (\"Shipped\" < \"Quantity\") and (\"TypeofOrder\" <> " + db::QuoteText("ON HOLD") +
          ") and (\"TypeofOrder\" <> " + db::QuoteText("CANCELED") + ")",
      "and \"TotalPrice\" <> 0 and \"Quantity\" > 1 and \"Code\" = selcode;",
      "catch all end try;",
  };
  return lines;
}

const std::array<std::string, kStockValueLineCount>& StockValueTemplate() {
  // Unlike the open-order template, this has no repair updates, so an order whose BagRoll and
  // AmtPerCart are both 0 reaches the division inside the TRY.
  static const std::array<std::string, kStockValueLineCount> lines = {
      std::string(kDeclareSelCode),
      "",
      "TRY select cast( sum( (\"TotalPrice\"/ iif(\"Unit\"='Rolls' or \"Unit\" = 'Cases', " +
          std::string(kUnitCount) + " ) * (\"Instock\") ) as sql_Money) as OpenOrd from \"Order\" "
          "where  (\"Instock\" >0)  and (\"TypeofOrder\" <> " + db::QuoteText("CANCELED") + ")",
      "and (\"TotalPrice\" <> 0) and (\"Quantity\" > 1)  and (\"HideOrder\" <> True or \"HideOrder\" "
      "is null) and (\"Code\" = selcode);",
      "catch all end try;",
  };
  return lines;
}

std::array<std::string, kSiteA1OpenOrderLineCount> SiteA1OpenOrderLines(std::int64_t code) {
  return WithSelection(SiteA1OpenOrderTemplate(), code);
}

std::array<std::string, kStockValueLineCount> StockValueLines(std::int64_t code) {
  return WithSelection(StockValueTemplate(), code);
}

}  // namespace quorvane
