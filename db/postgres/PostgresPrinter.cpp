#include "db/postgres/PostgresPrinter.h"

#include <fmt/format.h>

#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/postgres/RowKey.h"
#include "db/postgres/PostgresTypes.h"
#include "db/sql/PrinterSpelling.h"

namespace quorvane::db::sql {
namespace {

bool IsWhole(ColumnKind k) { return k == ColumnKind::Integer || k == ColumnKind::Logical; }

// The exact sum of the reals X, as sum((X)::numeric)::float8 gives it: every term counts
// as its decimal of 15 digits, the decimals add without rounding and the total is
// rounded once. Turning each term into a decimal is most of the cost of a large sum,
// so a term of at most 4 decimals below 10^11 (every quantity of the sample data, most
// of a site's) is added as its count of ten-thousandths, an integer the server sums
// in 128 bits: when round(x * 10^4) / 10^4 is x again, x is the double nearest to
// that decimal of at most 15 digits, so that decimal is x's own. Only the other terms
// become decimals. The two parts add as decimals; either is null where it has no term,
// and the sum only where neither has one. A NaN or an infinity goes with the decimals,
// which have them too; a -0 becomes 0 as a decimal does. The CASE keeps x * 10^4 from
// being taken of a term too large for it (FILTER evaluates the argument only for the
// rows it lets through).
std::string ExactRealSum(const std::string& x) {
  const std::string fixed =
      fmt::format("CASE WHEN abs({0}) < 100000000000 THEN round({0} * 10000) / 10000 = {0} ELSE FALSE END", x);
  const std::string tenThousandths =
      fmt::format("(sum(round({} * 10000)::bigint) FILTER (WHERE {}) * 0.0001)", x, fixed);
  const std::string other = fmt::format("sum(({})::numeric) FILTER (WHERE NOT ({}))", x, fixed);
  return fmt::format("coalesce({0} + {1}, {0}, {1})::float8", tenThousandths, other);
}

class PostgresSpelling final : public PrinterSpelling {
 public:
  std::string Parameter(std::size_t n, ColumnType type) const override {
    const std::string p = fmt::format("${}", n);
    switch (type.kind) {
      case ColumnKind::Integer: return p + "::bigint";
      case ColumnKind::Float: return p + "::float8";
      case ColumnKind::Money: return p + "::numeric";
      case ColumnKind::Text:
      case ColumnKind::Memo: return p + "::text";
      case ColumnKind::Logical: return p + "::boolean";
      case ColumnKind::Date: return p + "::date";
      case ColumnKind::Time: return p + "::time";
      case ColumnKind::Blob: return p + "::bytea";
      case ColumnKind::Unknown: break;
    }
    return p;
  }
  std::string Logical(bool value) const override { return value ? "TRUE" : "FALSE"; }
  std::string TextRule(std::string sql, ColumnType type) const override {
    if (!FollowsTextRule(type.kind)) return sql;
    return "(rtrim(" + sql + ", ' ') COLLATE \"C\")";
  }
  std::string TempTable(const std::string& quotedName) const override { return "pg_temp." + quotedName; }
  // Both sides are trimmed and compared byte-wise.
  std::string TextOperand(std::string sql) const override { return TextRule(std::move(sql), {ColumnKind::Text, 0}); }
  std::string TextSubquery(std::string sql) const override {
    return "SELECT " + TextOperand("\"__in\".\"v\"") + " FROM (" + sql + ") AS \"__in\" (\"v\")";
  }
  // Only the grouping expression itself may stand in the select list.
  std::string GroupedText(std::string sql, ColumnType type) const override { return TextRule(std::move(sql), type); }
  // An index takes its table's schema (here the session's temporary one).
  std::string CreateTempIndex(const std::string& index, const std::string& table,
                              const std::string& column) const override {
    return "CREATE INDEX IF NOT EXISTS " + index + " ON pg_temp." + table + " (" + column + ")";
  }
  // The physical address is stable within one statement, which is all the printer
  // asks of it (an UPDATE ... FROM names the rows it updates by it).
  std::string RowOf(const std::string& alias) const override { return alias + ".ctid"; }
  // The address (ctid) changes with every update; the row key column does not.
  std::string KeyOf(const std::string& alias) const override { return alias + "." + QuoteName(kRowKeyColumn); }
  bool ComputesSubqueryValuesOnce() const override { return true; }
  // The planner does not pull a subquery with an OFFSET up into the query around it.
  std::string KeptApart(std::string select) const override { return select + " OFFSET 0"; }
  // ExactRealSum names its term eight times.
  bool SumNamesItsTermOften() const override { return true; }
  bool TextRuleKeepsPosition() const override { return false; }
  std::string Differs(const std::string& a, const std::string& b) const override {
    return a + " IS DISTINCT FROM " + b;
  }
  std::string ColumnDeclaration(ColumnType type, const std::string&) const override { return PostgresTypeName(type); }
  std::string AsLogical(const std::string& sql, ColumnKind from) const override {
    if (from == ColumnKind::Logical) return sql;
    if (IsNumericKind(from)) return "((" + sql + ") <> 0)";
    return "(" + sql + ")::boolean";
  }
  // boolean = integer is an error on the server: a logical meets a number as 1 or 0.
  std::string LogicalAsNumber(const std::string& sql) const override { return "(" + sql + ")::int"; }
  std::string Limit(const std::string& sql, long n) const override {
    return fmt::format("SELECT * FROM ({} LIMIT {}) AS \"__top\"", sql, n);
  }
  // LIKE itself, with ESCAPE '': the pattern binds as it is written.
  std::string LikePattern(std::string_view pattern) const override { return std::string(pattern); }

  std::string Call(Builtin f, const std::vector<std::string>& a, ColumnKind from) const override {
    switch (f) {
      case Builtin::Integer: return "round((" + a[0] + ")::numeric)::bigint";
      case Builtin::Money: return "round((" + a[0] + ")::numeric, 4)";
      case Builtin::Real: return "(" + a[0] + ")::float8";
      case Builtin::Date:
        if (from == ColumnKind::Date) return a[0];
        // A number is the date of that day number, day 0 being 30 December 1899.
        if (IsNumericKind(from)) return "(DATE '1899-12-30' + round((" + a[0] + ")::numeric)::integer)";
        return "(" + a[0] + ")::date";
      case Builtin::Time: return "(" + a[0] + ")::time";
      case Builtin::Days: return "((" + a[0] + ") - (" + a[1] + "))";
      case Builtin::AddDays: return "((" + a[0] + ") + (" + a[1] + ")::integer)";
      case Builtin::Divide: return "((" + a[0] + ")::float8 / (" + a[1] + ")::float8)";
      case Builtin::Modulo:
        if (from == ColumnKind::Integer) return "((" + a[0] + ") % (" + a[1] + "))";
        return "mod((" + a[0] + ")::numeric, (" + a[1] + ")::numeric)::float8";
      case Builtin::Round:
        if (a.size() == 1) return "round((" + a[0] + ")::numeric)::float8";
        return "round((" + a[0] + ")::numeric, (" + a[1] + ")::integer)::float8";
      case Builtin::Sum:
      case Builtin::Avg: {
        const char* name = f == Builtin::Sum ? "sum" : "avg";
        std::string arg = a[0], distinct;
        if (arg.starts_with("DISTINCT ")) {
          distinct = "DISTINCT ";
          arg = arg.substr(9);
        }
        // Integers and money sum exactly as they are. A sum of bigint is a numeric: back
        // to a 64-bit integer, as SQLite's is, it overflows by its total only.
        if (f == Builtin::Sum && IsWhole(from)) return fmt::format("{}({}{})::bigint", name, distinct, arg);
        if (f == Builtin::Sum && from == ColumnKind::Money) return fmt::format("{}({}{})", name, distinct, arg);
        if (f == Builtin::Sum && from == ColumnKind::Float && distinct.empty()) return ExactRealSum("(" + arg + ")");
        return fmt::format("{}({}({})::numeric)::float8", name, distinct, arg);
      }
      case Builtin::Left: return "left(" + a[0] + ", greatest((" + a[1] + ")::integer, 0))";
      case Builtin::Right: return "right(" + a[0] + ", greatest((" + a[1] + ")::integer, 0))";
      case Builtin::Substring: {
        std::string sql = "substr(" + a[0];
        for (std::size_t i = 1; i < a.size(); ++i) sql += ", (" + a[i] + ")::integer";
        return sql + ")";
      }
      case Builtin::Like:
      case Builtin::LikeLiteral: return "((" + a[0] + ") LIKE (" + a[1] + ") ESCAPE '')";
      case Builtin::CastReal: return "(" + a[0] + ")::float8";
      case Builtin::CastText: return "(" + a[0] + ")::text";
      case Builtin::CastBlob: return "(" + a[0] + ")::bytea";
    }
    return a.empty() ? "NULL" : a[0];
  }
};

}  // namespace

std::unique_ptr<BackendPrinter> MakePostgresPrinter(std::function<WriteCapture*()> capture) {
  static const PostgresSpelling postgres;
  return MakeDialectPrinter(postgres, std::move(capture));
}

}  // namespace quorvane::db::sql
