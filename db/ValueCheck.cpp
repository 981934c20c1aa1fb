#include "db/ValueCheck.h"

#include <sqlite3.h>

#include <string_view>

#include "db/Catalog.h"
#include "db/Date.h"
#include "db/Field.h"
#include "db/SchemaText.h"
#include "db/SqlQuote.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {
namespace {

bool Checked(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float:
    case ColumnKind::Money:
    case ColumnKind::Logical:
    case ColumnKind::Date:
    case ColumnKind::Time:
      return true;
    default:
      return false;
  }
}

bool Digits(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// "HH:MM:SS" of a real time of day.
bool IsTime(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !Digits(s, 0, 2) || !Digits(s, 3, 2) || !Digits(s, 6, 2))
    return false;
  return (s[0] - '0') * 10 + (s[1] - '0') < 24 && s[3] < '6' && s[6] < '6';
}

// Whether column AT of the current row of ST, not null, is of KIND. The stored forms
// the scripts rely on: a number is stored as one (the column's affinity turns every
// well-formed number text into one), a logical as 0 or 1, a date as the text
// "YYYY-MM-DD" of a real date, a time as "HH:MM:SS". The storage class is tested
// first and a text is read in place: most values are never copied or parsed.
bool OfKind(sqlite3_stmt* st, int at, ColumnKind kind) {
  const int type = sqlite3_column_type(st, at);
  switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float:
    case ColumnKind::Money:
      return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    case ColumnKind::Logical: {
      if (type != SQLITE_INTEGER) return false;
      const sqlite3_int64 v = sqlite3_column_int64(st, at);
      return v == 0 || v == 1;
    }
    case ColumnKind::Date:
    case ColumnKind::Time: {
      if (type != SQLITE_TEXT) return false;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
      const std::string_view s(text, static_cast<std::size_t>(sqlite3_column_bytes(st, at)));
      return kind == ColumnKind::Date ? s.size() == 10 && ParseIsoDate(s).has_value() : IsTime(s);
    }
    default:
      return true;
  }
}

std::string Shown(const Value& v) {
  if (v.IsText()) return "'" + v.Text() + "'";
  if (v.IsBlob()) return "a blob";
  return FormatNumber(v.Number());
}

}  // namespace

InvalidValues FindInvalidValues(SqliteDatabase& database, std::size_t listLimit) {
  SqliteDatabase reference(":memory:", SqliteDatabase::Mode::Create);
  reference.Exec(SchemaSql());
  Catalog want(reference);
  Catalog have(database);

  InvalidValues found;
  for (const auto& name : want.TableNames()) {
    const TableInfo* expected = want.FindTable(name);
    const TableInfo* actual = have.FindTable(name);
    if (!expected || !actual || actual->temporary) continue;
    std::vector<const ColumnInfo*> columns;
    std::string sql = "SELECT rowid";
    for (const auto& column : expected->columns) {
      const ColumnInfo* c = actual->FindColumn(column.name);
      if (!c || !Checked(c->type.kind)) continue;
      columns.push_back(c);
      sql += ", " + QuoteName(c->name);
    }
    if (columns.empty()) continue;
    // One plain read of the table, the values checked here: a test per value in SQL
    // (a function call each) costs several times the read.
    SqliteStatement st(database, sql + " FROM " + QuoteName(actual->name) + " ORDER BY rowid");
    while (st.Step()) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        if (st.ColumnIsNull(at) || OfKind(st.Handle(), at, columns[i]->type.kind)) continue;
        ++found.count;
        if (found.listed.size() < listLimit)
          found.listed.push_back({actual->name, st.ColumnInteger(0), columns[i]->name, Shown(st.Column(at))});
      }
    }
  }
  return found;
}

}  // namespace quorvane::db
