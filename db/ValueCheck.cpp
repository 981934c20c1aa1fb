#include "db/ValueCheck.h"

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

// Whether V is of KIND (a null always is). The stored forms the scripts rely on: a
// number is stored as one (the column's affinity turns every well-formed number text
// into one), a logical as 0 or 1, a date as the text "YYYY-MM-DD" of a real date, a
// time as "HH:MM:SS".
bool OfKind(const Value& v, ColumnKind kind) {
  if (v.IsNull()) return true;
  switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float:
    case ColumnKind::Money:
      return v.IsNumber();
    case ColumnKind::Logical:
      return v.IsInteger() && (v.Integer() == 0 || v.Integer() == 1);
    case ColumnKind::Date:
      return v.IsText() && v.Text().size() == 10 && ParseIsoDate(v.Text()).has_value();
    case ColumnKind::Time:
      return v.IsText() && IsTime(v.Text());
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
        if (st.ColumnIsNull(at)) continue;
        const Value v = st.Column(at);
        if (OfKind(v, columns[i]->type.kind)) continue;
        ++found.count;
        if (found.listed.size() < listLimit)
          found.listed.push_back({actual->name, st.ColumnInteger(0), columns[i]->name, Shown(v)});
      }
    }
  }
  return found;
}

}  // namespace quorvane::db
