/*
 * Finds stored values whose form does not fit their column's kind. A scratch database loaded with
 * the compiled-in schema gives the reference catalogue, and the site database's catalogue gives
 * the columns actually there and their declared kinds. For each schema table present and not
 * temporary, the columns of checked kinds, optionally narrowed to a given set, go to the backend's
 * scan. Every hit is counted, and only the first ones up to a limit are kept with a shown form of
 * the value. IsStoredDate and IsStoredTime define the text forms that backends' scans test
 * against.
 */
#include "db/ValueCheck.h"

#include "db/Catalog.h"
#include "db/Database.h"
#include "db/DatabaseFactory.h"
#include "db/Date.h"
#include "db/Field.h"
#include "db/SchemaText.h"

namespace quorvane::db {
namespace {

// Only these kinds have a stored form to test; columns of any other kind are never passed to the
// scan.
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

// Requires from + count <= s.size(); IsStoredTime checks the length of 8 before calling it.
bool Digits(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::string Shown(const Value& v) {
  if (v.IsText()) return "'" + v.Text() + "'";
  if (v.IsBlob()) return "a blob";
  return FormatNumber(v.Number());
}

}  // namespace

// The length test rejects any text not exactly ten characters, whatever ParseIsoDate itself
// accepts, so "2024-2-3" fails.
bool IsStoredDate(std::string_view s) { return s.size() == 10 && ParseIsoDate(s).has_value(); }

bool IsStoredTime(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !Digits(s, 0, 2) || !Digits(s, 3, 2) || !Digits(s, 6, 2))
    return false;
  // The hour must be below 24, and the first digit of the minutes and seconds must be below 6. So
  // "23:59:59" passes, "24:00:00" fails (24 is not below 24), and "12:60:00" fails on its '6'.
  return (s[0] - '0') * 10 + (s[1] - '0') < 24 && s[3] < '6' && s[6] < '6';
}

namespace {

// Whether COLUMN of TABLE is among ONLY (every column when ONLY is null).
bool Wanted(const CheckedColumns* only, const std::string& table, const std::string& column) {
  if (!only) return true;
  for (const auto& [name, columns] : *only) {
    if (!NamesEqual(name, table)) continue;
    for (const std::string& c : columns)
      if (NamesEqual(c, column)) return true;
  }
  return false;
}

InvalidValues Find(Database& database, const CheckedColumns* only, std::size_t listLimit) {
  // Tables come from the reference schema while kinds come from the site database, so a column's
  // declared kind on the site decides what counts as invalid.
  const std::unique_ptr<Database> reference = OpenScratchDatabase();
  reference->Exec(SchemaSql());
  Catalog want(*reference);
  Catalog have(database);

  InvalidValues found;
  for (const auto& name : want.TableNames()) {
    const TableInfo* expected = want.FindTable(name);
    const TableInfo* actual = have.FindTable(name);
    // A schema table that is missing on the site, or that is only a temporary table there, is not
    // scanned.
    if (!expected || !actual || actual->temporary) continue;
    std::vector<ColumnInfo> columns;
    for (const auto& column : expected->columns) {
      const ColumnInfo* c = actual->FindColumn(column.name);
      // Wanted is given the schema's spelling of the table and column, but the ColumnInfo kept is
      // the site's one.
      if (c && Checked(c->type.kind) && Wanted(only, expected->name, column.name)) columns.push_back(*c);
    }
    if (columns.empty()) continue;
    // The callback's index `at` points into `columns`. Every hit is counted, but with a listLimit
    // of 0 nothing is listed.
    database.ScanValuesNotOfKind(actual->name, columns, [&](RowId row, std::size_t at, const Value& value) {
      ++found.count;
      if (found.listed.size() < listLimit) found.listed.push_back({actual->name, row, columns[at].name, Shown(value)});
    });
  }
  return found;
}

}  // namespace

InvalidValues FindInvalidValues(Database& database, std::size_t listLimit) {
  return Find(database, nullptr, listLimit);
}

InvalidValues FindInvalidValues(Database& database, const CheckedColumns& columns, std::size_t listLimit) {
  return Find(database, &columns, listLimit);
}

}  // namespace quorvane::db
