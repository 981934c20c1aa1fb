// PrinterSpelling: how one backend writes what the dialect printer composes.
//
// The printer (DialectPrinter.cpp: the statements, the stated orders, the text rule,
// the kinds of stored values) is one for every backend; a backend gives it the words
// its SQL spells differently: parameters, logical literals, the text rule's
// comparison, temporary table names, the row a statement updates, and the functions
// behind the dialect's rules (real division, rounding halves away from zero, dates,
// exact sums, LIKE without escapes). Each returns SQL text; the arguments are SQL text
// already printed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnKind.h"
#include "db/WriteCapture.h"
#include "db/sql/Translation.h"

namespace quorvane::db::sql {

enum class Builtin {
  Integer,   // (x) rounded half away from zero to an integer
  Money,     // (x) rounded half away from zero to 4 decimals
  Real,      // (x) as a finite real
  Date,      // (x), a date text in an accepted form or a day number, as a date
  Time,      // (x) as a time of day
  Days,      // (a) - (b), two dates: whole days
  AddDays,   // (a) + (b) days
  Divide,    // (a) / (b), real, an error on zero
  Modulo,    // (a) % (b), an error on zero
  Round,     // ROUND(x) or ROUND(x, n), halves away from zero
  Sum,       // SUM(x), exact whatever the order of the rows
  Avg,       // AVG(x), exact likewise
  Left,      // the first (b) characters of (a), none for a negative count
  Right,     // the last (b) characters of (a), none for a negative count
  Substring,  // (b) and (c) are optional: the characters of (a) from (b), (c) of them
  Like,         // (a) matches the LIKE pattern (b), case-sensitive, no escape character
  LikeLiteral,  // the same, (b) a literal pattern converted by LikePattern()
  CastReal,
  CastText,
  CastBlob,
};

class PrinterSpelling {
 public:
  virtual ~PrinterSpelling() = default;
  // Parameter N (1-based) standing for a value of TYPE (Unknown: the context gives it).
  virtual std::string Parameter(std::size_t n, ColumnType type) const = 0;
  virtual std::string Logical(bool value) const = 0;
  // SQL compared, grouped and sorted by the text rule (trailing blanks not counted,
  // bytes in order) when TYPE is a text kind; SQL unchanged otherwise.
  virtual std::string TextRule(std::string sql, ColumnType type) const = 0;
  // Whether TextRule(N) of an ORDER BY or GROUP BY position N still names the result
  // column N (a collation on a position does; a function of a number is a constant).
  virtual bool TextRuleKeepsPosition() const = 0;
  // The other side of a comparison by the text rule whose first side took TextRule:
  // SQL as the backend compares it (a collation applies to both sides; a trimmed value
  // needs the other one trimmed too).
  virtual std::string TextOperand(std::string sql) const = 0;
  // The same for the one-column subquery SQL of "x IN (SQL)".
  virtual std::string TextSubquery(std::string sql) const = 0;
  // A text column SQL of TYPE in the select list of a query grouped by it (the GROUP
  // BY term is TextRule(SQL)): what the backend accepts there, the group's value.
  virtual std::string GroupedText(std::string sql, ColumnType type) const = 0;
  // A temporary table's quoted NAME as statements reach it.
  virtual std::string TempTable(const std::string& quotedName) const = 0;
  // "CREATE INDEX IF NOT EXISTS" INDEX (quoted) on COLUMN (quoted) of the temporary
  // table TABLE (quoted).
  virtual std::string CreateTempIndex(const std::string& index, const std::string& table,
                                      const std::string& column) const = 0;
  // The identity of the current row of the table aliased ALIAS (quoted), within one statement.
  virtual std::string RowOf(const std::string& alias) const = 0;
  // The same for a stored table that has the backend's row key: one that every version
  // of the row keeps, so that an update that joins the table to its new values by it
  // still finds a row another session rewrote meanwhile.
  virtual std::string KeyOf(const std::string& alias) const { return RowOf(alias); }
  // Whether an UPDATE of one table whose new values hold a subquery is printed as an
  // UPDATE ... FROM over that table, so that each subquery runs once per row. Printed
  // plainly, a value stands in SET and again in the guard that skips unchanged rows,
  // and a server runs a correlated subquery in each.
  virtual bool ComputesSubqueryValuesOnce() const { return false; }
  // SELECT, a derived table, kept apart from the statement around it: computed once per
  // row, not merged into the outer query (where each value it names would be printed,
  // and run, wherever the outer query uses it).
  virtual std::string KeptApart(std::string select) const { return select; }
  // Whether the exact sum of reals (Call of Builtin::Sum over Float) names its term
  // several times, so that a term that is more than a column is better computed once
  // per row, in the FROM of the query it is summed in.
  virtual bool SumNamesItsTermOften() const { return false; }
  // "a <op> b": true when a and b differ, null counting as a value.
  virtual std::string Differs(const std::string& a, const std::string& b) const = 0;
  // A column of TYPE, declared as DECLARED in the script (empty: computed), in CREATE TABLE.
  virtual std::string ColumnDeclaration(ColumnType type, const std::string& declared) const = 0;
  // (SQL) of kind FROM as a logical value: true, false or null.
  virtual std::string AsLogical(const std::string& sql, ColumnKind from) const = 0;
  // (SQL), a logical value, as the number a LOGICAL column stores: 1, 0 or null.
  virtual std::string LogicalAsNumber(const std::string& sql) const = 0;
  // "SELECT * FROM (SQL) LIMIT N" in the backend's form.
  virtual std::string Limit(const std::string& sql, long n) const = 0;
  // ARGS of function F; FROM: the kind of the first argument.
  virtual std::string Call(Builtin f, const std::vector<std::string>& args, ColumnKind from) const = 0;
  // What a LIKE pattern (% and _, without its trailing blanks) binds as for Call's
  // LikeLiteral (BackendPrinter::LikePattern); letter case counts.
  virtual std::string LikePattern(std::string_view pattern) const = 0;
};

// The printer of the dialect, writing SQL as SPELLING says (which must outlive it).
// CAPTURE, when given, is asked at each write it prints for the clauses that make the
// write return what it changes (WriteCapture.h); it may answer null.
std::unique_ptr<BackendPrinter> MakeDialectPrinter(const PrinterSpelling& spelling,
                                                   std::function<WriteCapture*()> capture = {});

}  // namespace quorvane::db::sql
