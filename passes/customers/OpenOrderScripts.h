// OpenOrderScripts: the per-customer scripts that value a customer's open orders and
// its orders in stock.
//
// Every such script opens with "Declare SelCode Integer;" and the selection line
// "Set SelCode = <code>;"; the rest is fixed. The scripts differ from customer to
// customer only in that line, so the engine translates the rest once and reuses it.
// Stored scripts (QryUpdOpenOrd, QryUpdOpenOrdVrn) carry the selection line at
// kSelectionLineIndex and have only that line replaced.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr size_t kSelectionLineIndex = 1;
inline constexpr std::string_view kDeclareSelCode = "Declare SelCode Integer;";

// "Set SelCode = 77;": the customer's code as a plain decimal integer. The code comes
// from an integer column and is formatted as a number, so it can never carry SQL.
std::string SelectionLine(std::int64_t code);

// The nine lines of the open-order script built per customer at SiteA1: it first
// repairs the customer's orders (AmtPerCart 0 becomes 1, a NULL Shipped becomes 0),
// then sums unit price times the units still to ship, as money, inside TRY.
inline constexpr size_t kSiteA1OpenOrderLineCount = 9;
std::array<std::string, kSiteA1OpenOrderLineCount> SiteA1OpenOrderLines(std::int64_t code);

// The five lines of the stock-value script: unit price times Instock over the
// customer's visible, uncancelled orders in stock, as money, inside TRY.
inline constexpr size_t kStockValueLineCount = 5;
std::array<std::string, kStockValueLineCount> StockValueLines(std::int64_t code);

// The fixed lines of the two built scripts, shared by every customer; the entry at
// kSelectionLineIndex is empty and stands for the selection line.
const std::array<std::string, kSiteA1OpenOrderLineCount>& SiteA1OpenOrderTemplate();
const std::array<std::string, kStockValueLineCount>& StockValueTemplate();

}  // namespace quorvane
