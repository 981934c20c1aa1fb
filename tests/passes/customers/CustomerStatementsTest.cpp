// The customer pass's statement texts and date texts, compared whole with the texts
// the pass must send, and the date rules (month ends, leap years, year ago).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "db/Date.h"
#include "passes/customers/CustomerDates.h"
#include "passes/customers/CustomerStatements.h"
#include "passes/customers/OpenOrderScripts.h"

namespace quorvane {
namespace {

// Turns an ISO date literal into a db::Date, taking the parsed optional directly; every text
// passed in this file is a well-formed date.
db::Date Iso(const char* text) { return *db::ParseIsoDate(text); }

// Built texts for 14 March 2024, each compared whole.
const std::pair<std::string, std::string> kStatementCases[] = {
    {"ResetStatement()",
     R"X(Update Customer Set Customer."Current" = 0, Customer."Balance" = 0, Customer."Over120" = 0, Customer."Over90" = 0, Customer."Over60" = 0, Customer."Over45" = 0, Customer."Over30" = 0, Customer."Opencr" = 0)X"},
    {"AgingStatement(d)",
     R"X(CREATE TABLE #Aging ([Code] INTEGER, [Balance] MONEY, [YtdInv] INTEGER, [YtdDol] MONEY, [YtdProf] MONEY, [MtdInv] INTEGER, [MtdDol] MONEY, [MtdProf] MONEY, [Over120] MONEY, [Over90] MONEY, [Over60] MONEY); Insert INTO #Aging Select I."Code", Sum(IIF((I."Date" <='03/14/2024'), I."Balance",0)) as TotBal, Sum(IIF((I."Date" <='03/14/2024') And (I."Date" >= '01/01/2024'), 1,0)) as Ytdi, Sum(IIF((I."Date" <='03/14/2024') And (I."Date" >= '01/01/2024'), I."Sub",0)) as Ytdd, Sum(IIF((I."Date" <='03/14/2024') And (I."Date" >= '01/01/2024'), I."Paid",0)) as Yprofit, Sum(IIF((I."Date" <='03/31/2024') And (I."Date" >= '03/01/2024'), 1,0)) as Mtdi, Sum(IIF((I."Date" <='03/31/2024') And (I."Date" >= '03/01/2024'), I."Sub",0)) as Mtdd, Sum(IIF((I."Date" <='03/31/2024') And (I."Date" >= '03/01/2024'), I."Paid",0)) as Mprofit, Sum(IIF(('03/14/2024' - I."Date" > 120), I."Balance",0)) as Ov120, Sum(IIF(('03/14/2024' - I."Date" > 90) and ('03/14/2024' - I."Date" <= 120), I."Balance",0)) as Ov90, Sum(IIF(('03/14/2024' - I."Date" > 60) and ('03/14/2024' - I."Date" <= 90), I."Balance",0)) as Ov60 From InHead I Group By I."Code"; Update Customer Set Customer."Balance" = (Select Cast(A."Balance" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."YtdInv" = (Select Cast(A."YtdInv" as SQL_INTEGER) From #Aging A Where Customer."Code" = A."Code"), Customer."YtdDol" = (Select Cast(A."YtdDol" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."MtdDol" = (Select Cast(A."MtdDol" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."MtdInv" = (Select Cast(A."MtdInv" as SQL_INTEGER) From #Aging A Where Customer."Code" = A."Code"), Customer."Over120" = (Select Cast(A."Over120" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."Over90" = (Select Cast(A."Over90"as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."Over60" = (Select Cast(A."Over60" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"); DROP TABLE #Aging)X"},
    {"Bucket45SplitStatement(d)",
     R"X(CREATE TABLE #Aging ([Code] INTEGER, [Over45] MONEY, [Over30] MONEY); Insert INTO #Aging Select I."Code", Sum(IIF(('03/14/2024' - I."Date" > 45) and ('03/14/2024' - I."Date" <= 60), I."Balance",0)) as Ov45, Sum(IIF(('03/14/2024' - I."Date" > 30) and ('03/14/2024' - I."Date" <= 45), I."Balance",0)) as Ov30 From InHead I Group By I."Code"; Update Customer Set Customer."Over45" = (Select Cast(A."Over45" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"), Customer."Over30" = (Select Cast(A."Over30" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"); DROP TABLE #Aging)X"},
    {"Bucket30Statement(d)",
     R"X(CREATE TABLE #Aging ([Code] INTEGER, [Over30] MONEY); Insert INTO #Aging Select I."Code", Sum(IIF(('03/14/2024' - I."Date" > 30) and ('03/14/2024' - I."Date" <= 60), I."Balance",0)) as Ov30 From InHead I Group By I."Code"; Update Customer Set Customer."Over30" = (Select Cast(A."Over30" as SQL_MONEY) From #Aging A Where Customer."Code" = A."Code"); DROP TABLE #Aging)X"},
    {"FoldOver120Statement()",
     R"X(Update Customer Set Customer."over90" = Customer."over90" + Customer."over120"; Update Customer Set Customer."over120" = 0)X"},
};

// Expected BalanceStatements texts for 14 March 2024, in the builder's order. The null fills come
// before the Current arithmetic because in SQL a null bucket makes the whole subtraction null.
// Current is set from Balance before Opencr is taken off Balance: invoices of 500 with 200 over 90
// days and Opencr 50 give Current 300, then Balance 450, so buckets plus Current (500) equal
// Balance + Opencr, the sum the sample test checks. The average-pay statement takes invoices still
// open or dated from the year-ago day on.
const char* const kBalanceTexts[kBalanceStatementCount] = {
    R"X(CREATE TABLE #OCR ([Code] INTEGER, [Ocr] MONEY); Insert INTO #Ocr Select C."Code", Sum(Cast(C."Amount" as SQL_MONEY)) as Ocr From Cash C Where (C."Check" = 'OPENCR') and (C."Date" <='03/14/2024') Group By C."Code"; Update Customer Set Customer."Opencr" = (Select Cast(O."Ocr" as SQL_MONEY) From #OCR O Where (Customer."Code" = O."Code")); DROP TABLE #OCR)X",
    R"X(CREATE TABLE #AvePay ([Code] INTEGER, [Obal] INTEGER, [TotInv] INTEGER, [AveDays] INTEGER); Insert INTO #AvePay Select DISTINCT I."Code", Count(I."Balance") as Obal, Count(I."Date") as TotInv, Sum((C."Date" - I."Date")) as AveDays From InHead I LEFT OUTER JOIN Cash C ON C."Invoice" = I."Invoice" Where ((I."Balance" <> 0.00) or (I."Date" >= '03/15/2023')) Group By I."Code"; Update Customer Set Avepaydays = (Select round(A."AveDays"/A."TotInv") From #AvePay A Where (Customer."Code" = A."Code") and (A."AveDays"<>0) and (A."TotInv"<>0)); DROP TABLE #AvePay)X",
    R"X(Update Customer Set Customer."Lsdate" = (Select Max(I."Date") From InHead I Where (Customer."Code" = I."Code") Group by I."Code"); Update C1 Set C1."Lsamount" = I1."Total" From Customer C1 Inner Join InHead I1 On I1."Code" = C1."Code" Where (C1."Lsdate" = I1."Date"))X",
    R"X(Update Customer Set Customer."Lpdate" = (Select Max(C0."Date") From Cash C0 Where (Customer."Code" = C0."Code") Group by C0."Code"); Update C1 Set C1."Lpamount" = C2."Total" From Customer C1 Inner Join Cash C2 On C2."Code" = C1."Code" Where (C1."Lpdate" = C2."Date"))X",
    R"X(Update Customer Set Customer."Balance" = 0 Where (Customer."Balance" is null))X",
    R"X(Update Customer Set Customer."Current" = 0 Where (Customer."Current" is null))X",
    R"X(Update Customer Set Customer."Over30" = 0 Where (Customer."Over30" is null))X",
    R"X(Update Customer Set Customer."Over60" = 0 Where (Customer."Over60" is null))X",
    R"X(Update Customer Set Customer."Over45" = 0 Where (Customer."Over45" is null))X",
    R"X(Update Customer Set Customer."Over90" = 0 Where (Customer."Over90" is null))X",
    R"X(Update Customer Set Customer."Over120" = 0 Where (Customer."Over120" is null))X",
    R"X(Update Customer Set Customer."Opencr" = 0 Where (Customer."Opencr" is null))X",
    R"X(Update Customer Set Customer."Current" = Customer."Balance")X",
    R"X(Update Customer Set Customer."Current" = Customer."Current" - (Customer."Over120" + Customer."Over90" + Customer."Over60" + Customer."Over45" + Customer."Over30"))X",
    R"X(Update Customer Set Customer."Balance" = Cast(Customer."Balance" as SQL_MONEY) - Cast(Customer."Opencr" as SQL_MONEY) Where (Customer."Opencr" is not null))X",
};

// Expected SiteA1 open-order script for customer 77, one element per line. The two updates run
// before the select: AmtPerCart 0 becomes 1 so the per-unit divisor is not zero when BagRoll is
// also 0, and a null Shipped becomes 0 so the open quantity is not null. Rolls and Cases count
// units as Quantity times BagRoll, or AmtPerCart when BagRoll is 0.
const char* const kSiteA1Lines[kSiteA1OpenOrderLineCount] = {
    R"X(Declare SelCode Integer;)X",
    R"X(Set SelCode = 77;)X",
    R"X(update "Order" set "AmtPerCart" = 1 where "AmtPerCart" =0 and "Code" = selcode;)X",
    R"X(update "Order" set "Shipped" = 0 where "Shipped" is null and "Code" = selcode;)X",
    R"X(TRY select cast( sum( ("TotalPrice"/ iif("Unit"='Rolls' or "Unit" = 'Cases', ("Quantity"* iif("BagRoll"<>0, "BagRoll", "AmtPerCart") ) ,"Quantity") ) * ( iif("Unit"='Rolls' or "Unit" = 'Cases',)X",
    R"X( ("Quantity"* iif("BagRoll"<>0, "BagRoll", "AmtPerCart") ) ,"Quantity") - "Shipped" ) ) as sql_Money) as OpenOrd)X",
    R"X(from "Order" where  ("Lipat" <> 'CLOSE') and ("Shipped" < "Quantity") and ("TypeofOrder" <> 'ON HOLD') and ("TypeofOrder" <> 'CANCELED'))X",
    R"X(and "TotalPrice" <> 0 and "Quantity" > 1 and "Code" = selcode;)X",
    R"X(catch all end try;)X",
};

// Expected stock-value script for customer 77: the same price per unit, multiplied by Instock
// instead of the open quantity, over uncancelled orders with stock that are not hidden (a null
// HideOrder counts as not hidden).
const char* const kStockLines[kStockValueLineCount] = {
    R"X(Declare SelCode Integer;)X",
    R"X(Set SelCode = 77;)X",
    R"X(TRY select cast( sum( ("TotalPrice"/ iif("Unit"='Rolls' or "Unit" = 'Cases', ("Quantity"* iif("BagRoll"<>0, "BagRoll", "AmtPerCart") ) ,"Quantity") ) * ("Instock") ) as sql_Money) as OpenOrd from "Order" where  ("Instock" >0)  and ("TypeofOrder" <> 'CANCELED'))X",
    R"X(and ("TotalPrice" <> 0) and ("Quantity" > 1)  and ("HideOrder" <> True or "HideOrder" is null) and ("Code" = selcode);)X",
    R"X(catch all end try;)X",
};

// Each whole-statement builder is compared with its text above; the map is keyed by the call's
// name so a failure says which builder differs, and at() throws if a case names a builder that is
// not in the map.
TEST(CustomerStatements, TextsAreExact) {
  // For this day the texts are 03/14/2024, 01/01/2024, 03/01/2024, 03/31/2024 and '03/15/2023';
  // the month-to-date sums in AgingStatement run to the month end, not to today.
  const CustomerDateTexts d = MakeCustomerDateTexts(Iso("2024-03-14"));
  // Built once for the date above; ResetStatement and FoldOver120Statement take no date and their
  // texts do not depend on it.
  const std::map<std::string, std::string> built = {
      {"ResetStatement()", ResetStatement()},
      {"AgingStatement(d)", AgingStatement(d)},
      {"Bucket45SplitStatement(d)", Bucket45SplitStatement(d)},
      {"Bucket30Statement(d)", Bucket30Statement(d)},
      {"FoldOver120Statement()", FoldOver120Statement()},
  };
  // Every case must equal its build character for character, spacing and quoting included.
  for (const auto& [name, expected] : kStatementCases) EXPECT_EQ(built.at(name), expected) << name;

  // Compared index by index against kBalanceTexts, so the builder's order is part of what is
  // tested.
  const auto balance = BalanceStatements(d);
  for (size_t i = 0; i < kBalanceStatementCount; ++i)
    EXPECT_EQ(balance[i], kBalanceTexts[i]) << "statement " << i;
}

// The per-customer scripts are checked line by line for code 77; the loops run over the builder's
// line count.
TEST(CustomerStatements, PerCustomerScriptLinesAreExact) {
  const auto a1 = SiteA1OpenOrderLines(77);
  for (size_t i = 0; i < a1.size(); ++i) EXPECT_EQ(a1[i], kSiteA1Lines[i]) << "line " << i;
  const auto stock = StockValueLines(77);
  for (size_t i = 0; i < stock.size(); ++i) EXPECT_EQ(stock[i], kStockLines[i]) << "line " << i;
}

// The selection line carries the code verbatim: zero, a negative code and the largest 32-bit value
// come out unchanged.
TEST(CustomerStatements, SelectionLineCarriesOnlyTheCode) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "Set SelCode = 0;"},
      {7, "Set SelCode = 7;"},
      {-12, "Set SelCode = -12;"},
      {2147483647, "Set SelCode = 2147483647;"},
  };
  // Each code is checked in the line builder and at kSelectionLineIndex in both scripts, so one
  // index holds for both.
  for (const auto& [code, line] : cases) {
    EXPECT_EQ(SelectionLine(code), line);
    EXPECT_EQ(SiteA1OpenOrderLines(code)[kSelectionLineIndex], line);
    EXPECT_EQ(StockValueLines(code)[kSelectionLineIndex], line);
  }
}

// Date texts are month/day/year; each case gives today with the five texts built from it.
TEST(CustomerDates, TextsForToday) {
  struct Case {
    const char* today;
    const char* us;
    const char* yearStart;
    const char* monthStart;
    const char* monthEnd;
    // The only text expected with its own quotes; the others appear inside quotes the statements
    // add.
    const char* yearAgo;
  };
  // Month end follows leap years: 2000 is one (02/29/2000), 2100 is not (02/28/2100). Year ago is
  // 365 days back, so 2024-04-30 gives '05/01/2023' because 29 February 2024 lies between, while
  // 2024-02-10 gives '02/10/2023' since that leap day is still ahead. On 2024-01-01 the year
  // start, month start and today all coincide.
  const Case cases[] = {
      // A leap day lies in the year before: 365 days back is the 15th.
      {"2024-03-14", "03/14/2024", "01/01/2024", "03/01/2024", "03/31/2024", "'03/15/2023'"},
      {"2023-03-14", "03/14/2023", "01/01/2023", "03/01/2023", "03/31/2023", "'03/14/2022'"},
      {"2024-02-10", "02/10/2024", "01/01/2024", "02/01/2024", "02/29/2024", "'02/10/2023'"},
      {"2023-02-28", "02/28/2023", "01/01/2023", "02/01/2023", "02/28/2023", "'02/28/2022'"},
      {"2000-02-01", "02/01/2000", "01/01/2000", "02/01/2000", "02/29/2000", "'02/01/1999'"},
      {"2100-02-01", "02/01/2100", "01/01/2100", "02/01/2100", "02/28/2100", "'02/01/2099'"},
      {"2024-04-30", "04/30/2024", "01/01/2024", "04/01/2024", "04/30/2024", "'05/01/2023'"},
      {"2025-09-05", "09/05/2025", "01/01/2025", "09/01/2025", "09/30/2025", "'09/05/2024'"},
      {"2025-12-31", "12/31/2025", "01/01/2025", "12/01/2025", "12/31/2025", "'12/31/2024'"},
      {"2024-01-01", "01/01/2024", "01/01/2024", "01/01/2024", "01/31/2024", "'01/01/2023'"},
  };
  // Each text is checked on its own with the ISO day as the message, so one wrong field does not
  // hide another.
  for (const Case& c : cases) {
    const CustomerDateTexts t = MakeCustomerDateTexts(Iso(c.today));
    EXPECT_EQ(t.today, c.us) << c.today;
    EXPECT_EQ(t.yearStart, c.yearStart) << c.today;
    EXPECT_EQ(t.monthStart, c.monthStart) << c.today;
    EXPECT_EQ(t.monthEnd, c.monthEnd) << c.today;
    EXPECT_EQ(t.yearAgo, c.yearAgo) << c.today;
  }
}

}  // namespace
}  // namespace quorvane
