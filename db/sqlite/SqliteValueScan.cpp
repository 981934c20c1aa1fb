// SqliteDatabase::ScanValuesNotOfKind: the value check's read of one table. SQLite
// stores any value in any column, so the stored form of every value is tested here.
#include <sqlite3.h>

#include <string_view>

#include "db/SqlQuote.h"
#include "db/ValueCheck.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {
namespace {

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
      return kind == ColumnKind::Date ? IsStoredDate(s) : IsStoredTime(s);
    }
    default:
      return true;
  }
}

}  // namespace

void SqliteDatabase::ScanValuesNotOfKind(const std::string& table, const std::vector<ColumnInfo>& columns,
                                         const ValueNotOfKind& found) {
  std::string sql = "SELECT rowid";
  for (const ColumnInfo& c : columns) sql += ", " + QuoteName(c.name);
  // One plain read of the table, the values checked here: a test per value in SQL
  // (a function call each) costs several times the read.
  SqliteStatement st(*this, sql + " FROM " + QuoteName(table) + " ORDER BY rowid");
  while (st.Step()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      if (st.ColumnIsNull(at) || OfKind(st.Handle(), at, columns[i].type.kind)) continue;
      found(st.ColumnRowId(0), i, st.Column(at));
    }
  }
}

}  // namespace quorvane::db
