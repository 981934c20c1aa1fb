// The statement texts the run builds or stores, executed exactly as written on small
// fixtures of the full schema, checked against results computed by hand: the roll
// query, the aging and receivables statements, the per-customer value scripts and the
// open-order valuation script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

// Every case runs on each backend.
class StatementTexts : public BackendTest {};
QUORVANE_ON_BOTH_BACKENDS(StatementTexts);

// ---- the roll query, one per order and production step
std::string RollQuery(int order, const std::string& type) {
  // The six hold pieces differ only in the spacing around "and" and in whether the type column is
  // written R."type" or bare type; each step's spelling is kept character for character. Each
  // piece also opens with the ")" that closes the order condition, so the text reads "(R."Order" =
  // 7)and ((R."Hold" ...".
  const std::string pieceP = ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (R.\"type\"=";
  const std::string pieceL1 = ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False))  and (type=";
  const std::string pieceL2 = ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False))  and (R.\"type\"=";
  const std::string pieceS = ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (R.\"type\"=";
  const std::string pieceC = ")and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (type=";
  const std::string pieceB = ") and ((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (type=";
  // L2 and L3 share one piece, and any type not named here, B included, falls through to pieceB.
  // An unlisted type such as "RR" would also get pieceB.
  const std::string hold = type == "P"                    ? pieceP
                           : type == "L1"                 ? pieceL1
                           : type == "L2" || type == "L3" ? pieceL2
                           : type == "S"                  ? pieceS
                           : type == "C"                  ? pieceC
                                                          : pieceB;
  // The result counts and sums the rolls of one order and type whose Hold is NULL or false and
  // whose roll number is none of 0, 11111, 55555 and 99999. Over no rows, COUNT gives 0 and each
  // SUM gives NULL.
  return "Select  count(*) as Rolls,Sum(R.\"Imp\") as RImp, Sum(R.\"Lb\") as RLb , Sum(R.\"Feet\") as RFeet From "
         "OrderRolls R Where (R.\"Order\" = " +
         std::to_string(order) + hold + "'" + type + "'" +
         ") and ((R.\"Roll\" <> 55555) and (R.\"Roll\" <> 0) and (R.\"Roll\" <> 99999) and (R.\"Roll\" <> 11111))";
}

// Every step type sees the same mix of rows: two that count, one on hold, the four special
// numbers, one roll of another order, and an "RR" roll that no query asks for.
TEST_P(StatementTexts, RollQueryCountsOnlyTheStepsRollsNotHeldNorSpecial) {
  EngineDb db;
  // HOLD is spliced in as SQL text ("NULL", "0" or "1"), so each call can store a NULL, false or
  // true Hold.
  auto roll = [&](int order, const char* type, double number, const char* hold, double imp, double lb, double feet) {
    db.Fx().Exec(fmt::format("INSERT INTO OrderRolls (\"Order\", Type, Roll, Hold, Imp, Lb, Feet) VALUES "
                             "({}, '{}', {}, {}, {}, {}, {})",
                             order, type, number, hold, imp, lb, feet));
  };
  // The fixture rows go in as one transaction, committed before any query runs.
  db.Fx().Exec("BEGIN");
  for (const char* type : {"P", "L1", "L2", "L3", "S", "C", "B"}) {
    // Only this roll and the next reach the sums, since the one below is on hold.
    roll(7, type, 1, "NULL", 100, 10.5, 1000);
    roll(7, type, 2, "0", 50, 2, 500);
    roll(7, type, 3, "1", 1000, 1000, 1000);  // on hold
    for (double special : {0.0, 11111.0, 55555.0, 99999.0}) roll(7, type, special, "NULL", 1000, 1000, 1000);
    roll(8, type, 1, "NULL", 1000, 1000, 1000);  // another order
  }
  roll(7, "RR", 1, "NULL", 1000, 1000, 1000);
  db.Fx().Exec("COMMIT");
  // 22222 is not among the numbers this query leaves out.
  roll(9, "P", 22222, "NULL", 5, 6, 7);
  for (const char* type : {"P", "L1", "L2", "L3", "S", "C", "B"}) {
    auto out = db.Run(RollQuery(7, type));
    ASSERT_TRUE(out.lastSelect) << type;
    // Each type's expected row: 2 rolls, Imp 100 + 50 = 150, Lb 10.5 + 2 = 12.5, Feet 1000 + 500 =
    // 1500.
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "2|150.0|12.5|1500.0") << type;
  }
  // Roll 22222 is counted, so order 9 gives one roll with its own figures.
  EXPECT_EQ(EngineDb::Render(db.Run(RollQuery(9, "P")).lastSelect->rows), "1|5.0|6.0|7.0");
  // Order 10 has no rolls: COUNT gives 0 and every SUM gives NULL.
  EXPECT_EQ(EngineDb::Render(db.Run(RollQuery(10, "P")).lastSelect->rows), "0|NULL|NULL|NULL");
}

// ---- the customer pass statements, for today = 14 March 2024
const std::string kToday = "03/14/2024", kYearStart = "01/01/2024", kMonthStart = "03/01/2024",
                  kMonthEnd = "03/31/2024", kYearAgo = "'03/15/2023'";

// The text builds #Aging with one row per customer code from InHead, copies its figures into
// Customer through one correlated subquery per column, then drops the table. A customer with no
// invoices gets NULL in every copied column. Day ages come from subtracting each invoice date from
// the quoted today text. For example, 2023-11-15 is 120 days before 03/14/2024, so it is not ">
// 120".
std::string Aging() {
  // Short local names keep the long concatenation below readable.
  const std::string t = kToday, ys = kYearStart, ms = kMonthStart, me = kMonthEnd;
  return "CREATE TABLE #Aging ([Code] INTEGER, [Balance] MONEY, [YtdInv] INTEGER, [YtdDol] MONEY, [YtdProf] MONEY, "
         "[MtdInv] INTEGER, [MtdDol] MONEY, [MtdProf] MONEY, [Over120] MONEY, [Over90] MONEY, [Over60] MONEY); Insert "
         "INTO #Aging Select I.\"Code\", "
         "Sum(IIF((I.\"Date\" <='" + t + "'), I.\"Balance\",0)) as TotBal, "
         "Sum(IIF((I.\"Date\" <='" + t + "') And (I.\"Date\" >= '" + ys + "'), 1,0)) as Ytdi, "
         "Sum(IIF((I.\"Date\" <='" + t + "') And (I.\"Date\" >= '" + ys + "'), I.\"Sub\",0)) as Ytdd, "
         "Sum(IIF((I.\"Date\" <='" + t + "') And (I.\"Date\" >= '" + ys + "'), I.\"Paid\",0)) as Yprofit, "
         "Sum(IIF((I.\"Date\" <='" + me + "') And (I.\"Date\" >= '" + ms + "'), 1,0)) as Mtdi, "
         "Sum(IIF((I.\"Date\" <='" + me + "') And (I.\"Date\" >= '" + ms + "'), I.\"Sub\",0)) as Mtdd, "
         "Sum(IIF((I.\"Date\" <='" + me + "') And (I.\"Date\" >= '" + ms + "'), I.\"Paid\",0)) as Mprofit, "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 120), I.\"Balance\",0)) as Ov120, "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 90) and ('" + t + "' - I.\"Date\" <= 120), I.\"Balance\",0)) as Ov90, "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 60) and ('" + t + "' - I.\"Date\" <= 90), I.\"Balance\",0)) as Ov60 "
         "From InHead I "
         "Group By I.\"Code\"; "
         "Update Customer "
         "Set Customer.\"Balance\" = (Select Cast(A.\"Balance\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"YtdInv\" = (Select Cast(A.\"YtdInv\" as SQL_INTEGER) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"YtdDol\" = (Select Cast(A.\"YtdDol\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"MtdDol\" = (Select Cast(A.\"MtdDol\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"MtdInv\" = (Select Cast(A.\"MtdInv\" as SQL_INTEGER) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"Over120\" = (Select Cast(A.\"Over120\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"Over90\" = (Select Cast(A.\"Over90\"as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), "
         "Customer.\"Over60\" = (Select Cast(A.\"Over60\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"); "
         "DROP TABLE #Aging";
}

// The split puts ages in (45, 60] into Over45 and ages in (30, 45] into Over30. It writes both
// columns for every customer, so a customer without invoices ends with NULL in both.
std::string Split45() {
  const std::string t = kToday;
  return "CREATE TABLE #Aging ([Code] INTEGER, [Over45] MONEY, [Over30] MONEY); Insert INTO #Aging Select I.\"Code\", "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 45) and ('" + t + "' - I.\"Date\" <= 60), I.\"Balance\",0)) as Ov45, "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 30) and ('" + t + "' - I.\"Date\" <= 45), I.\"Balance\",0)) as Ov30 "
         "From InHead I Group By I.\"Code\"; Update Customer Set Customer.\"Over45\" = (Select Cast(A.\"Over45\" as "
         "SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), Customer.\"Over30\" = (Select Cast(A.\"Over30\" "
         "as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"); DROP TABLE #Aging";
}

// This single bucket puts ages in (30, 60] into Over30 and leaves Over45 as kReset set it.
std::string Bucket30() {
  const std::string t = kToday;
  return "CREATE TABLE #Aging ([Code] INTEGER, [Over30] MONEY); Insert INTO #Aging Select I.\"Code\", "
         "Sum(IIF(('" + t + "' - I.\"Date\" > 30) and ('" + t + "' - I.\"Date\" <= 60), I.\"Balance\",0)) as Ov30 "
         "From InHead I Group By I.\"Code\"; Update Customer Set Customer.\"Over30\" = (Select Cast(A.\"Over30\" as "
         "SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"); DROP TABLE #Aging";
}

// Zeroes the figures the aging and receivables texts fill, so a later NULL can only come from a
// subquery that found no rows.
const char* kReset =
    "Update Customer Set Customer.\"Current\" = 0, Customer.\"Balance\" = 0, Customer.\"Over120\" = 0, "
    "Customer.\"Over90\" = 0, Customer.\"Over60\" = 0, Customer.\"Over45\" = 0, Customer.\"Over30\" = 0, "
    "Customer.\"Opencr\" = 0";
// The fold must add over120 into over90 before zeroing it; in the other order the addition would
// add 0. The second statement reaches every customer, so over120 ends at 0 even where the first
// added NULL.
const char* kFold =
    "Update Customer Set Customer.\"over90\" = Customer.\"over90\" + Customer.\"over120\"; Update Customer Set "
    "Customer.\"over120\" = 0";

// The texts run in this order, and later ones read columns that earlier ones wrote. The null fills
// must come before Current is derived. Current must be taken from Balance before Opencr is
// subtracted from Balance, or the check Current + buckets = Balance + Opencr would not hold.
std::vector<std::string> Receivables() {
  // The open credits are the Cash rows with Check 'OPENCR' dated on or before today, summed per
  // code. The average pay days take invoices that are still open or dated within a year, with
  // payment gaps summed over the LEFT JOIN. Avepaydays is set only where both the gap sum and the
  // invoice count are nonzero, and is NULL otherwise. The last sale and last payment take the
  // amount of the row dated on the latest date. A customer with no matching row keeps its amount,
  // since the join updates touch only matched rows.
  std::vector<std::string> texts = {
      "CREATE TABLE #OCR ([Code] INTEGER, [Ocr] MONEY); Insert INTO #Ocr Select C.\"Code\", Sum(Cast(C.\"Amount\" as "
      "SQL_MONEY)) as Ocr From Cash C Where (C.\"Check\" = 'OPENCR') and (C.\"Date\" <='" + kToday +
          "') Group By C.\"Code\"; Update Customer Set Customer.\"Opencr\" = (Select Cast(O.\"Ocr\" as SQL_MONEY) From "
          "#OCR O Where (Customer.\"Code\" = O.\"Code\")); DROP TABLE #OCR",
      "CREATE TABLE #AvePay ([Code] INTEGER, [Obal] INTEGER, [TotInv] INTEGER, [AveDays] INTEGER); Insert INTO #AvePay "
      "Select DISTINCT I.\"Code\", Count(I.\"Balance\") as Obal, Count(I.\"Date\") as TotInv, Sum((C.\"Date\" - "
      "I.\"Date\")) as AveDays From InHead I LEFT OUTER JOIN Cash C ON C.\"Invoice\" = I.\"Invoice\" Where "
      "((I.\"Balance\" <> 0.00) or (I.\"Date\" >= " + kYearAgo +
          ")) Group By I.\"Code\"; Update Customer Set Avepaydays = (Select round(A.\"AveDays\"/A.\"TotInv\") From "
          "#AvePay A Where (Customer.\"Code\" = A.\"Code\") and (A.\"AveDays\"<>0) and (A.\"TotInv\"<>0)); DROP TABLE "
          "#AvePay",
      "Update Customer Set Customer.\"Lsdate\" = (Select Max(I.\"Date\") From InHead I Where (Customer.\"Code\" = "
      "I.\"Code\") Group by I.\"Code\"); Update C1 Set C1.\"Lsamount\" = I1.\"Total\" From Customer C1 Inner Join "
      "InHead I1 On I1.\"Code\" = C1.\"Code\" Where (C1.\"Lsdate\" = I1.\"Date\")",
      "Update Customer Set Customer.\"Lpdate\" = (Select Max(C0.\"Date\") From Cash C0 Where (Customer.\"Code\" = "
      "C0.\"Code\") Group by C0.\"Code\"); Update C1 Set C1.\"Lpamount\" = C2.\"Total\" From Customer C1 Inner Join "
      "Cash C2 On C2.\"Code\" = C1.\"Code\" Where (C1.\"Lpdate\" = C2.\"Date\")",
  };
  // Each NULL left by a subquery that found no rows becomes 0, so customer 2 ends with zeros in
  // these columns.
  for (const char* col : {"Balance", "Current", "Over30", "Over60", "Over45", "Over90", "Over120", "Opencr"})
    texts.push_back(fmt::format("Update Customer Set Customer.\"{0}\" = 0 Where (Customer.\"{0}\" is null)", col));
  texts.push_back("Update Customer Set Customer.\"Current\" = Customer.\"Balance\"");
  texts.push_back(
      "Update Customer Set Customer.\"Current\" = Customer.\"Current\" - (Customer.\"Over120\" + Customer.\"Over90\" + "
      "Customer.\"Over60\" + Customer.\"Over45\" + Customer.\"Over30\")");
  texts.push_back(
      "Update Customer Set Customer.\"Balance\" = Cast(Customer.\"Balance\" as SQL_MONEY) - Cast(Customer.\"Opencr\" "
      "as SQL_MONEY) Where (Customer.\"Opencr\" is not null)");
  return texts;
}

// Customer 1 has invoices 120, 121, 30, 31, 46, 60 and 61 days old and one dated later
// this month; customer 2 has none.
void FillReceivables(EngineDb& db) {
  // The invoice ages are measured to 2024-03-14. Invoice 506 (2024-03-20) is later than today, so
  // it is outside every today-bounded sum and every bucket, but inside the month.
  db.Fx().Exec("BEGIN");
  // Customer 2 has nonzero last-sale and last-payment amounts, to show that the join updates leave
  // an unmatched customer untouched.
  db.Fx().Exec("INSERT INTO Customer (Code, Lsamount, Lpamount) VALUES (1, 0, 0), (2, 99, 98)");
  const struct {
    int invoice;
    const char* date;
    double balance, sub;
  } invoices[] = {{501, "2023-11-15", 100, 100}, {502, "2023-11-14", 200, 200}, {503, "2024-02-13", 10, 10},
                  {504, "2024-02-12", 20, 20},   {505, "2024-01-28", 40, 40},   {506, "2024-03-20", 5, 7},
                  {507, "2024-01-14", 8, 8},     {508, "2024-01-13", 16, 16}};
  // Paid is always 0 and Total equals Sub, so Total is the figure that Lsamount picks up.
  for (const auto& i : invoices)
    db.Fx().Exec(fmt::format("INSERT INTO InHead (Code, Invoice, \"Date\", Balance, Sub, Paid, Total) VALUES "
                             "(1, {}, '{}', {}, {}, 0, {})",
                             i.invoice, i.date, i.balance, i.sub, i.sub));
  // There are two open credits, 30 on 2024-03-01 and 12 on 2024-03-20; only the first is dated on
  // or before today. Cheque 1001 pays invoice 501 exactly 30 days after its date.
  db.Fx().Exec(
      "INSERT INTO Cash (Code, \"Date\", \"Check\", Invoice, Amount, Total) VALUES "
      "(1, '2024-03-01', 'OPENCR', NULL, 30, 30), (1, '2024-03-20', 'OPENCR', NULL, 12, 12), "
      "(1, '2023-12-15', '1001', 501, 100, 100)");
  db.Fx().Exec("COMMIT");
}

const char* kCustomerColumns =
    "SELECT Code, Balance, \"Current\", Over30, Over45, Over60, Over90, Over120, Opencr, YtdInv, YtdDol, MtdInv, "
    "MtdDol, Avepaydays, Lsdate, Lsamount, Lpdate, Lpamount FROM Customer ORDER BY Code";

TEST_P(StatementTexts, AgingStatementsFillBalanceYearMonthAndBuckets) {
  struct {
    const char* variant;
    bool split45, fold;
    // Customer 1 worked: Balance 394 is every balance dated on or before today. Over120 is invoice
    // 502 (121 days, 200), Over90 is 501 (100) and Over60 is 508 (16). Over30 is 20 + 40 + 8 = 68;
    // the split gives 20 to Over30 and 48 to Over45. The year has 5 invoices with Sub totalling
    // 94, and the month has only 506, with Sub 7.
    const char* customer1;  // Balance, Over30, Over45, Over60, Over90, Over120, YtdInv, YtdDol, MtdInv, MtdDol
  } cases[] = {
      {"30-day bucket", false, false, "1|394|68|0|16|100|200|5|94|1|7"},
      {"45-day split", true, false, "1|394|20|48|16|100|200|5|94|1|7"},
      {"over-120 fold", false, true, "1|394|68|0|16|300|0|5|94|1|7"},
  };
  // Each variant builds a fresh database, because every variant rewrites the same Customer rows.
  for (const auto& c : cases) {
    EngineDb db;
    FillReceivables(db);
    db.Run(kReset);
    db.Run(Aging());
    db.Run(c.split45 ? Split45() : Bucket30());
    if (c.fold) db.Run(kFold);
    const std::string sql =
        "SELECT Code, Balance, Over30, Over45, Over60, Over90, Over120, YtdInv, YtdDol, MtdInv, MtdDol FROM Customer "
        "ORDER BY Code";
    // Customer 2 has no invoices, so the aging subqueries leave NULLs. Over45 stays at kReset's 0
    // unless the split overwrites it with NULL. The fold zeroes Over120 for every row, while
    // Over90 stays NULL + NULL.
    const std::string customer2 = std::string("2|NULL|NULL|") + (c.split45 ? "NULL" : "0") + "|NULL|NULL|" +
                                  (c.fold ? "0" : "NULL") + "|NULL|NULL|NULL|NULL";
    EXPECT_EQ(db.Query(sql), std::string(c.customer1) + ";" + customer2) << c.variant;
  }
}

TEST_P(StatementTexts, ReceivablesStatementsEndInBalancedFigures) {
  EngineDb db;
  FillReceivables(db);
  db.Run(kReset);
  db.Run(Aging());
  db.Run(Bucket30());
  // The texts run one by one, each committed, in the order Receivables lists them.
  for (const auto& text : Receivables()) db.Run(text);
  // Customer 1: open credit 30 (the one dated after today does not count), one paid
  // invoice 30 days after its date over 8 qualifying rows: 3.75 -> 4; the latest
  // invoice (later this month) gives the last sale, the later open credit the last payment.
  EXPECT_EQ(db.Query(kCustomerColumns),
            "1|364|10|68|0|16|100|200|30|5|94|1|7|4.0|2024-03-20|7|2024-03-20|12;"
            "2|0|0|0|0|0|0|0|0|NULL|NULL|NULL|NULL|NULL|NULL|99|NULL|98");
  // Each customer must satisfy Current + buckets = Balance + Opencr; for customer 1 that is 10 +
  // 384 = 364 + 30.
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM Customer WHERE \"Current\" + Over30 + Over45 + Over60 + Over90 + Over120 "
                     "<> Balance + Opencr"),
            "0");
}

// ---- the per-customer value scripts
TEST_P(StatementTexts, SiteA1OpenOrderScriptRepairsAndValues) {
  // The expected sum is 100 (order 1) + 37.5 (order 2) = 137.5. Order 5 drops out because NULL <>
  // 'CLOSE' is unknown, not true.
  EngineDb db;
  db.Fx().Exec(
      "INSERT INTO \"Order\" (\"Order\", Code, Unit, Quantity, BagRoll, AmtPerCart, TotalPrice, Shipped, Lipat, "
      "TypeofOrder) VALUES "
      "(1, 5, 'Rolls', 10, 0, 0, 100, NULL, '', 'NEW'),"   // unit count 10 x 1 after repair: 100
      "(2, 5, 'Lbs.', 200, 0, 3, 50, 50, '', ''),"        // 50/200 x 150: 37.5
      "(3, 5, 'Lbs.', 1, 0, 0, 50, 0, '', 'NEW'),"        // quantity 1: left out, still repaired
      "(4, 5, 'Lbs.', 100, 0, 1, 50, 0, 'CLOSE', 'NEW')," // closed
      "(5, 5, 'Lbs.', 100, 0, 1, 50, 0, NULL, 'NEW'),"    // null Lipat never differs from CLOSE
      "(6, 5, 'Cases', 10, 0, 1, 100, 0, '', 'ON HOLD'),"
      "(7, 6, 'Lbs.', 100, 0, 0, 50, 0, '', 'NEW')");     // another customer
  // The two repair updates run before the select, and its divisor and its Shipped < Quantity
  // filter read the values they repair. Without them, order 1 would divide by a zero unit count
  // and would fail the filter with a NULL Shipped.
  const std::string script =
      "Declare SelCode Integer;\nSet SelCode = 5;\n"
      "update \"Order\" set \"AmtPerCart\" = 1 where \"AmtPerCart\" =0 and \"Code\" = selcode;\n"
      "update \"Order\" set \"Shipped\" = 0 where \"Shipped\" is null and \"Code\" = selcode;\n"
      "TRY select cast( sum( (\"TotalPrice\"/ iif(\"Unit\"='Rolls' or \"Unit\" = 'Cases', (\"Quantity\"* "
      "iif(\"BagRoll\"<>0, \"BagRoll\", \"AmtPerCart\") ) ,\"Quantity\") ) * ( iif(\"Unit\"='Rolls' or \"Unit\" = "
      "'Cases',\n"
      " (\"Quantity\"* iif(\"BagRoll\"<>0, \"BagRoll\", \"AmtPerCart\") ) ,\"Quantity\") - \"Shipped\" ) ) as "
      "sql_Money) as OpenOrd\n"
      "from \"Order\" where  (\"Lipat\" <> 'CLOSE') and (\"Shipped\" < \"Quantity\") and (\"TypeofOrder\" <> 'ON "
      "HOLD') and (\"TypeofOrder\" <> 'CANCELED')\n"
      "and \"TotalPrice\" <> 0 and \"Quantity\" > 1 and \"Code\" = selcode;\n"
      "catch all end try;";
  auto out = db.Run(script);
  ASSERT_TRUE(out.lastSelect);
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "137.5");
  // The cast to sql_Money in the script is what gives the result column the Money kind.
  EXPECT_EQ(out.lastSelect->columns[0].type.kind, db::ColumnKind::Money);
  // Both repairs reach every code-5 order, including those the select leaves out. Order 7 belongs
  // to code 6 and keeps its AmtPerCart of 0.
  EXPECT_EQ(db.Query("SELECT \"Order\", AmtPerCart, Shipped FROM \"Order\" ORDER BY \"Order\""),
            "1|1.0|0.0;2|3.0|50.0;3|1.0|0.0;4|1.0|0.0;5|1.0|0.0;6|1.0|0.0;7|0.0|0.0");
}

TEST_P(StatementTexts, StockValueScript) {
  // The expected value is 40 (order 1) + 20 (order 4) = 60. Order 4's NULL HideOrder passes only
  // through the "is null" arm of its condition.
  EngineDb db;
  db.Fx().Exec(
      "INSERT INTO \"Order\" (\"Order\", Code, Unit, Quantity, BagRoll, AmtPerCart, TotalPrice, Instock, HideOrder, "
      "TypeofOrder) VALUES "
      "(1, 5, 'Rolls', 10, 0, 1, 100, 4, 0, 'NEW'),"      // 10 each x 4: 40
      "(2, 5, 'Lbs.', 10, 0, 1, 100, 0, 0, 'NEW'),"       // nothing in stock
      "(3, 5, 'Lbs.', 10, 0, 1, 100, 5, 1, 'NEW'),"       // hidden
      "(4, 5, 'Cases', 3, 2, 1, 60, 2, NULL, 'NEW'),"     // unit count 6, 10 each x 2: 20
      "(5, 5, 'Lbs.', 10, 0, 1, 100, 5, 0, 'CANCELED')");
  const std::string script =
      "Declare SelCode Integer;\nSet SelCode = 5;\n"
      "TRY select cast( sum( (\"TotalPrice\"/ iif(\"Unit\"='Rolls' or \"Unit\" = 'Cases', (\"Quantity\"* "
      "iif(\"BagRoll\"<>0, \"BagRoll\", \"AmtPerCart\") ) ,\"Quantity\") ) * (\"Instock\") ) as sql_Money) as OpenOrd "
      "from \"Order\" where  (\"Instock\" >0)  and (\"TypeofOrder\" <> 'CANCELED')\n"
      "and (\"TotalPrice\" <> 0) and (\"Quantity\" > 1)  and (\"HideOrder\" <> True or \"HideOrder\" is null) and "
      "(\"Code\" = selcode);\n"
      "catch all end try;";
  auto out = db.Run(script);
  ASSERT_TRUE(out.lastSelect);
  // A whole money value may come back as an integer or a real, by backend.
  ASSERT_EQ(out.lastSelect->rows.size(), 1u);
  EXPECT_EQ(out.lastSelect->rows[0][0].Number(), 60.0);
}

// The text is read line by line, and the second line (index 1) is replaced by SELECTIONLINE. Every
// line ends in "\n". A file that cannot be opened yields an empty text.
std::string StoredScript(const std::string& component, const std::string& selectionLine) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/scripts/" + component + ".sql");
  std::string line, text;
  for (int n = 0; std::getline(in, line); ++n) text += (n == 1 ? selectionLine : line) + "\n";
  return text;
}

TEST_P(StatementTexts, StoredOpenOrderScriptOfOtherSites) {
  EngineDb db;
  db.Fx().Exec(
      "INSERT INTO \"Order\" (\"Order\", Code, Quantity, TotProduct, TotalPrice, Instock, Billed, Shipped, CommPaid) "
      "VALUES (1, 5, 10, 4, 100, 3, 5, 2, 0),"  // 10 x 6 + 10 x 3 - 10 x 3 = 60
      "(2, 5, 10, 12, 100, -1, 1, 2, 0),"       // every part floored at 0
      "(3, 5, 10, 4, 100, 3, 5, 2, NULL),"      // a null CommPaid is not 'not true'
      "(4, 5, 10, 4, 100, 3, 5, 2, 1)");
  auto out = db.Run(StoredScript("QryUpdOpenOrd", "Set SelCode = 5;"));
  ASSERT_TRUE(out.lastSelect);
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "60.0");
  // This script's result has the Float kind, where the per-site script casts to Money.
  EXPECT_EQ(out.lastSelect->columns[0].type.kind, db::ColumnKind::Float);
}

TEST_P(StatementTexts, OpenOrderValuationByProductionProgress) {
  EngineDb db;
  db.Fx().Exec(
      "INSERT INTO \"Order\" (\"Order\", Code, Unit, Unitm, Price, Quantity, Billed, CommPaid, TotalPrice, "
      "TypeofOrder, Lipat, Colors) VALUES "
      "(10, 5, 'Feet', 'M', 50, 10000, 3000, 0, 500, 'NEW', '', 2),"
      "(11, 5, 'Lbs.', 'Lot', 75, 1, NULL, 0, 75, 'NEW', '', 0),"
      "(12, 5, 'Lbs.', 'Lb.', 2, 100, NULL, 0, 200, 'NEW', 'OPEN', 0),"
      "(13, 5, 'Lbs.', 'Lb.', 2, 100, NULL, 0, 200, 'CANCELED', 'OPEN', 0),"
      "(14, 5, 'Lbs.', 'M', 10, 1000, 1000, 0, 10, 'NEW', 'CLOSE', 0),"
      "(15, 6, 'Lbs.', 'Lb.', 2, 100, NULL, 0, 200, 'NEW', 'OPEN', 0)");
  // Only order 10 has an OrderExt row, and order 12 is still valued without one.
  db.Fx().Exec("INSERT INTO OrderExt (\"Order\", Converting, Reprint) VALUES (10, 0, 0)");
  // By the expected figures, only the first three rolls count toward the 7000 feet produced: 4000
  // + 2000 + 1000. The special number, roll 22222, the held roll, the WIP roll and the S roll add
  // nothing.
  db.Fx().Exec(
      "INSERT INTO OrderRolls (\"Order\", Type, Roll, Hold, Category, Feet, Lb, Imp) VALUES "
      "(10, 'P', 1, NULL, 'FG', 4000, 1, 1), (10, 'P', 2, 0, 'FG', 2000, 1, 1), (10, 'RR', 3, NULL, 'FG', 1000, 1, 1),"
      "(10, 'P', 99999, NULL, 'FG', 9000, 1, 1), (10, 'P', 22222, NULL, 'FG', 9000, 1, 1),"
      "(10, 'P', 4, 1, 'FG', 9000, 1, 1), (10, 'P', 5, NULL, 'WIP', 9000, 1, 1), (10, 'S', 6, NULL, 'FG', 9000, 1, 1)");
  db.Fx().Exec("INSERT INTO BlHead (BOL, SHIPPED) VALUES (1, 'yes'), (2, 'NO')");
  // By the expected figures, only the first transfer's 2500 counts as shipped. The other BOL is
  // not shipped, and the ForStock and OutSourced rows add nothing.
  db.Fx().Exec(
      "INSERT INTO Btran (BOL, \"ORDER\", QUANTITY, ForStock, OutSourced) VALUES "
      "(1, 10, 2500, NULL, 0), (2, 10, 100, 0, 0), (1, 10, 50, 1, 0), (1, 10, 70, 0, 1)");
  // Order 10: produced 7000 feet, shipped 2500: in stock 4500, to produce 3000, billed
  // not shipped 500, at 50 per thousand: 350. Order 11 is a lot: 75. Order 12 (no
  // OrderExt row): 100 to produce at 2: 200. Order 14 ends below 0 and is left out.
  const std::string script = StoredScript("QryUpdOpenOrdVrn", "Set SelCode = 5;");
  for (int run = 0; run < 2; ++run) {  // the second run drops the table the first one left
    auto out = db.Run(script);
    ASSERT_TRUE(out.lastSelect);
    // The expected total is 350 (order 10) + 75 (order 11) + 200 (order 12) = 625.
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "625") << run;
    EXPECT_EQ(out.lastSelect->columns[0].type.kind, db::ColumnKind::Money);
  }
  auto none = db.Run(StoredScript("QryUpdOpenOrdVrn", "Set SelCode = 99;"));
  // No order belongs to customer 99, so the script's SUM over no rows gives NULL.
  EXPECT_EQ(EngineDb::Render(none.lastSelect->rows), "NULL");
}

}  // namespace
}  // namespace quorvane::testing
