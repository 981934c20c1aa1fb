/*
 * Builds the customer pass's set-based statement texts as plain strings from fixed SQL pieces and
 * the date texts of CustomerDateTexts. The aging and bucket texts each fill a #Aging temporary
 * table grouped by customer Code, copy it into Customer through correlated subqueries and drop it
 * within the same text. The balance statements then replace NULLs with 0 and derive Current and
 * the final Balance from the stored columns, so they depend on running after the aging and bucket
 * texts.
 */
#include "passes/customers/CustomerStatements.h"

namespace quorvane {

// Zeroing first leaves Over45 at 0 at sites whose bucket text sets only Over30, and leaves the
// fold and derivations working from known values.
std::string ResetStatement() {
  return "Update Customer Set Customer.\"Current\" = 0, Customer.\"Balance\" = 0, "
         "Customer.\"Over120\" = 0, Customer.\"Over90\" = 0, Customer.\"Over60\" = 0, "
         "Customer.\"Over45\" = 0, Customer.\"Over30\" = 0, Customer.\"Opencr\" = 0";
}

std::string AgingStatement(const CustomerDateTexts& d) {
  const std::string& today = d.today;
  std::string s;
  // Only a capacity hint for the long text; the result does not depend on it.
  s.reserve(3000);
  s += "CREATE TABLE #Aging ([Code] INTEGER, [Balance] MONEY, [YtdInv] INTEGER, [YtdDol] MONEY, "
       "[YtdProf] MONEY, [MtdInv] INTEGER, [MtdDol] MONEY, [MtdProf] MONEY, [Over120] MONEY, "
       "[Over90] MONEY, [Over60] MONEY); Insert INTO #Aging Select I.\"Code\", ";
  // Balance counts only invoices dated up to today; a later-dated invoice stays out of it.
  s += "Sum(IIF((I.\"Date\" <='" + today + "'), I.\"Balance\",0)) as TotBal, ";
  // Year to date: from the first of January up to today.
  const std::string ytd = "(I.\"Date\" <='" + today + "') And (I.\"Date\" >= '" + d.yearStart + "')";
  // Summing 1 or 0 per invoice counts the invoices in the range, giving YtdInv.
  s += "Sum(IIF(" + ytd + ", 1,0)) as Ytdi, ";
  s += "Sum(IIF(" + ytd + ", I.\"Sub\",0)) as Ytdd, ";
  s += "Sum(IIF(" + ytd + ", I.\"Paid\",0)) as Yprofit, ";
  // Month to date covers the whole month, so invoices dated later this month count.
  const std::string mtd =
      "(I.\"Date\" <='" + d.monthEnd + "') And (I.\"Date\" >= '" + d.monthStart + "')";
  // Month to date ends at monthEnd, not today: on 03/14 an invoice dated 03/20 counts here but not
  // in Balance.
  s += "Sum(IIF(" + mtd + ", 1,0)) as Mtdi, ";
  s += "Sum(IIF(" + mtd + ", I.\"Sub\",0)) as Mtdd, ";
  s += "Sum(IIF(" + mtd + ", I.\"Paid\",0)) as Mprofit, ";
  // The age is today's literal less the invoice date; each bucket takes ages above its lower bound
  // up to and including its upper bound.
  const std::string age = "'" + today + "' - I.\"Date\"";
  // Traced: age 121 goes to Over120, age 120 to Over90, age 61 to Over60; age 60 or less falls in
  // no bucket here and is left to the 31-60 text or to Current.
  s += "Sum(IIF((" + age + " > 120), I.\"Balance\",0)) as Ov120, ";
  s += "Sum(IIF((" + age + " > 90) and (" + age + " <= 120), I.\"Balance\",0)) as Ov90, ";
  s += "Sum(IIF((" + age + " > 60) and (" + age + " <= 90), I.\"Balance\",0)) as Ov60 ";
  s += "From InHead I ";
  s += "Group By I.\"Code\"; ";
  // A customer without a #Aging row gets NULL from each subquery; the null fixes later set those
  // to 0.
  s += "Update Customer ";
  s += "Set Customer.\"Balance\" = (Select Cast(A.\"Balance\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"YtdInv\" = (Select Cast(A.\"YtdInv\" as SQL_INTEGER) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"YtdDol\" = (Select Cast(A.\"YtdDol\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"MtdDol\" = (Select Cast(A.\"MtdDol\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"MtdInv\" = (Select Cast(A.\"MtdInv\" as SQL_INTEGER) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"Over120\" = (Select Cast(A.\"Over120\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"Over90\" = (Select Cast(A.\"Over90\"as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"), ";
  s += "Customer.\"Over60\" = (Select Cast(A.\"Over60\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = A.\"Code\"); ";
  s += "DROP TABLE #Aging";
  return s;
}

// Age 46 to 60 goes to Over45 and 31 to 45 to Over30; an invoice exactly 45 days old counts in
// Over30.
std::string Bucket45SplitStatement(const CustomerDateTexts& d) {
  const std::string age = "'" + d.today + "' - I.\"Date\"";
  return "CREATE TABLE #Aging ([Code] INTEGER, [Over45] MONEY, [Over30] MONEY); Insert INTO "
         "#Aging Select I.\"Code\", "
         "Sum(IIF((" + age + " > 45) and (" + age + " <= 60), I.\"Balance\",0)) as Ov45, "
         "Sum(IIF((" + age + " > 30) and (" + age + " <= 45), I.\"Balance\",0)) as Ov30 "
         "From InHead I Group By I.\"Code\"; Update Customer Set Customer.\"Over45\" = "
         "(Select Cast(A.\"Over45\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = "
         "A.\"Code\"), Customer.\"Over30\" = (Select Cast(A.\"Over30\" as SQL_MONEY) From "
         "#Aging A Where Customer.\"Code\" = A.\"Code\"); DROP TABLE #Aging";
}

// Leaves Over45 untouched, so it keeps the 0 the reset wrote.
std::string Bucket30Statement(const CustomerDateTexts& d) {
  const std::string age = "'" + d.today + "' - I.\"Date\"";
  return "CREATE TABLE #Aging ([Code] INTEGER, [Over30] MONEY); Insert INTO #Aging Select "
         "I.\"Code\", "
         "Sum(IIF((" + age + " > 30) and (" + age + " <= 60), I.\"Balance\",0)) as Ov30 "
         "From InHead I Group By I.\"Code\"; Update Customer Set Customer.\"Over30\" = "
         "(Select Cast(A.\"Over30\" as SQL_MONEY) From #Aging A Where Customer.\"Code\" = "
         "A.\"Code\"); DROP TABLE #Aging";
}

// The add must run before the zeroing, or Over90 would gain nothing.
std::string FoldOver120Statement() {
  return "Update Customer Set Customer.\"over90\" = Customer.\"over90\" + Customer.\"over120\"; "
         "Update Customer Set Customer.\"over120\" = 0";
}

// Sums only the cash rows whose Check is 'OPENCR' and whose date is up to today.
std::string OpenCreditsStatement(const CustomerDateTexts& d) {
  return "CREATE TABLE #OCR ([Code] INTEGER, [Ocr] MONEY); Insert INTO #Ocr Select C.\"Code\", "
         "Sum(Cast(C.\"Amount\" as SQL_MONEY)) as Ocr From Cash C Where (C.\"Check\" = "
         "'OPENCR') and (C.\"Date\" <='" + d.today + "') Group By C.\"Code\"; Update Customer "
         "Set Customer.\"Opencr\" = (Select Cast(O.\"Ocr\" as SQL_MONEY) From #OCR O Where "
         "(Customer.\"Code\" = O.\"Code\")); DROP TABLE #OCR";
}

std::string AveragePayDaysStatement(const CustomerDateTexts& d) {
  // yearAgo already carries its quotes, so none are added around it. The window takes invoices
  // still owing a balance or dated within the last year. A LEFT JOIN row without cash has a NULL
  // payment date, so it adds nothing to AveDays but still counts in TotInv.
  return "CREATE TABLE #AvePay ([Code] INTEGER, [Obal] INTEGER, [TotInv] INTEGER, [AveDays] "
         "INTEGER); Insert INTO #AvePay Select DISTINCT I.\"Code\", Count(I.\"Balance\") as Obal, "
         "Count(I.\"Date\") as TotInv, Sum((C.\"Date\" - I.\"Date\")) as AveDays From InHead I "
         "LEFT OUTER JOIN Cash C ON C.\"Invoice\" = I.\"Invoice\" Where ((I.\"Balance\" <> 0.00) "
         "or (I.\"Date\" >= " + d.yearAgo + ")) Group By I.\"Code\"; Update Customer Set "
         "Avepaydays = (Select round(A.\"AveDays\"/A.\"TotInv\") From #AvePay A Where "
         "(Customer.\"Code\" = A.\"Code\") and (A.\"AveDays\"<>0) and (A.\"TotInv\"<>0)); "
         "DROP TABLE #AvePay";
}

// Lsamount is set from each invoice of the customer dated on Lsdate; the join matches every
// invoice of that date.
std::string LastSaleStatement() {
  return "Update Customer Set Customer.\"Lsdate\" = (Select Max(I.\"Date\") From InHead I Where "
         "(Customer.\"Code\" = I.\"Code\") Group by I.\"Code\"); Update C1 Set C1.\"Lsamount\" = "
         "I1.\"Total\" From Customer C1 Inner Join InHead I1 On I1.\"Code\" = C1.\"Code\" Where "
         "(C1.\"Lsdate\" = I1.\"Date\")";
}

// Lpamount takes the Total of the cash rows dated on Lpdate, in the same way as the last sale.
std::string LastPaymentStatement() {
  return "Update Customer Set Customer.\"Lpdate\" = (Select Max(C0.\"Date\") From Cash C0 Where "
         "(Customer.\"Code\" = C0.\"Code\") Group by C0.\"Code\"); Update C1 Set C1.\"Lpamount\" = "
         "C2.\"Total\" From Customer C1 Inner Join Cash C2 On C2.\"Code\" = C1.\"Code\" Where "
         "(C1.\"Lpdate\" = C2.\"Date\")";
}

// The column name is spliced in as given, inside double quotes, so callers pass a fixed column
// name.
std::string NullToZeroStatement(const std::string& column) {
  return "Update Customer Set Customer.\"" + column + "\" = 0 Where (Customer.\"" + column +
         "\" is null)";
}

std::array<std::string, kBalanceStatementCount> BalanceStatements(const CustomerDateTexts& d) {
  // Current starts as Balance and loses the five buckets before open credits come off Balance, so
  // Current is figured on the balance before credits: Balance 500 with 200 in buckets and Opencr
  // 50 gives Current 300 and Balance 450.
  return {
      OpenCreditsStatement(d),
      AveragePayDaysStatement(d),
      LastSaleStatement(),
      LastPaymentStatement(),
      // Customers without invoices or credits got NULL from the subqueries above.
      NullToZeroStatement("Balance"),
      NullToZeroStatement("Current"),
      NullToZeroStatement("Over30"),
      NullToZeroStatement("Over60"),
      NullToZeroStatement("Over45"),
      NullToZeroStatement("Over90"),
      NullToZeroStatement("Over120"),
      NullToZeroStatement("Opencr"),
      // Current is what the buckets leave of the balance before open credits come off,
      // so these three run in this order.
      "Update Customer Set Customer.\"Current\" = Customer.\"Balance\"",
      "Update Customer Set Customer.\"Current\" = Customer.\"Current\" - (Customer.\"Over120\" + "
      "Customer.\"Over90\" + Customer.\"Over60\" + Customer.\"Over45\" + Customer.\"Over30\")",
      "Update Customer Set Customer.\"Balance\" = Cast(Customer.\"Balance\" as SQL_MONEY) - "
      "Cast(Customer.\"Opencr\" as SQL_MONEY) Where (Customer.\"Opencr\" is not null)",
  };
}

}  // namespace quorvane
