// SqlitePrinter: the dialect printer (db/sql/DialectPrinter.cpp) spelled for SQLite:
// parameters "?N" of any type, logicals 1 and 0, the RTRIM collation for the text
// rule, temporary tables in "temp", rows by their row number, LIKE as the equivalent
// case-sensitive GLOB, and the qv_* functions that SqliteFunctions registers on every
// connection where SQLite's own behaviour differs from the dialect's.
#include "db/sqlite/SqlitePrinter.h"

#include <fmt/format.h>

#include "db/TrailingBlanks.h"
#include "db/sql/PrinterSpelling.h"

namespace quorvane::db::sql {
namespace {

// SQLite: parameters "?N" of any type, logicals 1 and 0, the RTRIM collation for the
// text rule, temporary tables in "temp", rows by their row number, and the qv_*
// functions that SqliteFunctions registers on every connection.
class SqliteSpelling final : public PrinterSpelling {
 public:
  std::string Parameter(std::size_t n, ColumnType) const override { return fmt::format("?{}", n); }
  std::string Logical(bool value) const override { return value ? "1" : "0"; }
  std::string TextRule(std::string sql, ColumnType type) const override { return CollatedText(std::move(sql), type); }
  std::string TempTable(const std::string& quotedName) const override { return "temp." + quotedName; }
  // The collation of the first side decides the comparison.
  std::string TextOperand(std::string sql) const override { return sql; }
  std::string TextSubquery(std::string sql) const override { return sql; }
  // SQLite takes a grouped column as it is (one of the group's values).
  std::string GroupedText(std::string sql, ColumnType) const override { return sql; }
  std::string CreateTempIndex(const std::string& index, const std::string& table,
                              const std::string& column) const override {
    return "CREATE INDEX IF NOT EXISTS temp." + index + " ON " + table + " (" + column + ")";
  }
  std::string RowOf(const std::string& alias) const override { return alias + ".rowid"; }
  bool TextRuleKeepsPosition() const override { return true; }
  std::string Differs(const std::string& a, const std::string& b) const override { return a + " IS NOT " + b; }
  std::string ColumnDeclaration(ColumnType type, const std::string& declared) const override {
    const std::string decl = declared.empty() ? DeclaredTypeName(type) : declared;
    return decl.empty() ? decl : CollatedText(decl, type);
  }
  // NOT NOT applies the database's own truth test (the one of CASE WHEN) and prints
  // the value once: printing it twice would double the text at every level of casts.
  std::string AsLogical(const std::string& sql, ColumnKind) const override { return "(NOT NOT " + sql + ")"; }
  // A logical is stored as the number already.
  std::string LogicalAsNumber(const std::string& sql) const override { return sql; }
  std::string Limit(const std::string& sql, long n) const override {
    return fmt::format("SELECT * FROM ({} LIMIT {})", sql, n);
  }
  // SQLite's LIKE ignores letter case; the dialect's does not. A GLOB is
  // case-sensitive: % and _ become * and ?, and GLOB's own wildcards and brackets in
  // the pattern are matched as themselves.
  std::string LikePattern(std::string_view pattern) const override {
    std::string out;
    for (char c : pattern) {
      switch (c) {
        case '%': out += '*'; break;
        case '_': out += '?'; break;
        case '*': out += "[*]"; break;
        case '?': out += "[?]"; break;
        case '[': out += "[[]"; break;
        default: out += c; break;
      }
    }
    return out;
  }
  std::string Call(Builtin f, const std::vector<std::string>& a, ColumnKind) const override {
    auto fn = [&](const char* name) {
      std::string sql = std::string(name) + "(";
      for (std::size_t i = 0; i < a.size(); ++i) sql += (i ? ", " : "") + a[i];
      return sql + ")";
    };
    switch (f) {
      case Builtin::Integer: return fn("qv_int");
      case Builtin::Money: return fn("qv_money");
      case Builtin::Real: return fn("qv_real");
      case Builtin::Date: return fn("qv_date");
      case Builtin::Time: return fn("qv_time");
      case Builtin::Days: return fn("qv_days");
      case Builtin::AddDays: return fn("qv_adddays");
      case Builtin::Divide: return fn("qv_div");
      case Builtin::Modulo: return fn("qv_mod");
      case Builtin::Round: return fn("qv_round");
      case Builtin::Sum: return fn("qv_sum");
      case Builtin::Avg: return fn("qv_avg");
      case Builtin::Left: return "substr(" + a[0] + ", 1, " + a[1] + ")";
      case Builtin::Right: return fn("qv_right");
      case Builtin::Substring: return fn("substr");
      case Builtin::Like: return "(" + fn("qv_like") + ")";
      case Builtin::LikeLiteral: return "(" + a[0] + " GLOB " + a[1] + ")";
      case Builtin::CastReal: return "CAST(" + a[0] + " AS REAL)";
      case Builtin::CastText: return "CAST(" + a[0] + " AS TEXT)";
      case Builtin::CastBlob: return "CAST(" + a[0] + " AS BLOB)";
    }
    return fn("unknown");
  }
};


}  // namespace

std::unique_ptr<BackendPrinter> MakeSqlitePrinter() {
  static const SqliteSpelling sqlite;
  return MakeDialectPrinter(sqlite);
}

}  // namespace quorvane::db::sql
