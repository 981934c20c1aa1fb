#include "tools/DatabaseCopy.h"

#include <memory>

#include "db/BulkInsert.h"
#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"
#include "db/SqlQuote.h"

namespace quorvane::tools {

namespace {

// Rows read per statement: the copy holds no more than this many in memory.
constexpr int kRowsPerRead = 5000;

// The tables of the compiled-in schema, in schema order, as its catalogue has them.
std::vector<db::TableInfo> ConventionTables() { return db::TablesMadeBy(db::SchemaSql()); }

std::int64_t CountRows(db::Database& db, const std::string& table) {
  auto st = db.Prepare("SELECT count(*) FROM " + db::QuoteName(table));
  return st->Step() ? st->ColumnInteger(0) : 0;
}


// The table INFO describes (a work table of FROM), made anew in an SQLite file: its
// columns in the conventions' declared types, which carry their kinds there.
std::string CreateTableSql(const db::TableInfo& info) {
  std::string sql = "CREATE TABLE " + db::QuoteName(info.name) + " (";
  for (std::size_t i = 0; i < info.columns.size(); ++i)
    sql += (i ? ", " : "") + db::QuoteName(info.columns[i].name) + " " + info.columns[i].declaredType;
  return sql + ")";
}

// Copies the rows of HAVE (a table of FROM) into INTO (TO's, empty), the columns both
// have, in one transaction of TO, and returns how many. A table with a row identity
// is read in pieces in its order (each read starts after the last row), and with
// KEEP_NUMBERS each row gets its number in TO too; one without (a work table the run
// made on a server) is read whole, in the order FROM gives.
std::int64_t CopyRows(db::Database& from, const db::TableInfo& have, db::Database& to, const db::TableInfo& into,
                      bool keepNumbers, const CopyProgress& progress) {
  const db::Dialect& dialect = from.GetDialect();
  const bool inPieces = have.addRowIdentity.empty();
  std::vector<std::string> targetColumns;
  if (keepNumbers) targetColumns.push_back(to.GetDialect().rowIdentity);
  std::string select = "SELECT " + (inPieces ? dialect.rowIdentity : std::string("0"));
  for (const db::ColumnInfo& c : into.columns) {
    const db::ColumnInfo* found = have.FindColumn(c.name);
    if (!found) continue;
    select += ", " + db::QuoteName(found->name);
    targetColumns.push_back(c.name);
  }
  select += " FROM " + db::QuoteName(have.name);
  if (inPieces)
    select += " WHERE " + dialect.rowIdentity + " > " + dialect.Parameter(1) + " ORDER BY " + dialect.rowIdentity +
              " LIMIT " + std::to_string(kRowsPerRead);
  const std::int64_t total = CountRows(from, have.name);
  auto read = from.Prepare(select);
  to.Exec("BEGIN");
  try {
    std::unique_ptr<db::BulkInsert> load = to.BeginBulkInsert(into.name, targetColumns);
    std::int64_t done = 0;
    db::RowId after(-1);
    const std::size_t first = keepNumbers ? 1 : 0;  // where the columns begin in a row of TO
    std::vector<db::Value> row(targetColumns.size());
    for (bool more = true; more;) {
      read->Reset();
      if (inPieces) read->Bind(1, after);
      int n = 0;
      while (read->Step()) {
        after = read->ColumnRowId(0);
        if (keepNumbers) row[0] = after.AsValue();
        for (std::size_t i = first; i < row.size(); ++i) row[i] = read->Column(static_cast<int>(i + 1 - first));
        load->Add(row);
        ++n;
      }
      done += n;
      more = inPieces && n == kRowsPerRead;
      if (progress) progress(into.name, done, total);
    }
    load->Finish();
    load.reset();
    to.Exec("COMMIT");
    return done;
  } catch (...) {
    try {
      to.Exec("ROLLBACK");
    } catch (const db::DatabaseError&) {
    }
    throw;
  }
}

}  // namespace

void CreateConventionSchema(const db::DatabaseUri& uri, db::Database& db) {
  const std::vector<db::TableInfo> tables = ConventionTables();
  db::Catalog have(db);
  for (const db::TableInfo& t : tables)
    if (have.FindTable(t.name))
      throw db::DatabaseError("the database " + uri.Display() + " already holds the table " + t.name +
                              "; refusing to touch it");
  db.Exec("BEGIN");
  try {
    for (const std::string& sql : db::SchemaStatementsFor(uri, tables)) db.Exec(sql);
    db.Exec("COMMIT");
  } catch (...) {
    try {
      db.Exec("ROLLBACK");
    } catch (const db::DatabaseError&) {
    }
    throw;
  }
}

std::vector<std::pair<std::string, std::int64_t>> CopyConventionTables(db::Database& from, const db::DatabaseUri& toUri,
                                                                       db::Database& to, const CopyProgress& progress,
                                                                       const CopyOptions& options) {
  if ((options.keepRowNumbers || !options.workTables.empty()) && toUri.scheme != db::DatabaseUri::Scheme::Sqlite)
    throw db::DatabaseError("row numbers are kept, and work tables copied, only into an SQLite file, not into " +
                            toUri.Display());
  const std::vector<db::TableInfo> tables = ConventionTables();
  db::Catalog source(from);
  {
    db::Catalog target(to);
    bool any = false;
    for (const db::TableInfo& t : tables) any = any || target.FindTable(t.name);
    if (!any) CreateConventionSchema(toUri, to);
  }
  db::Catalog target(to);
  for (const db::TableInfo& t : tables) {
    const db::TableInfo* have = source.FindTable(t.name);
    const db::TableInfo* into = target.FindTable(t.name);
    if (!have) continue;
    if (!into) throw db::DatabaseError("the target has no table " + t.name);
    if (!have->addRowIdentity.empty())
      throw db::DatabaseError("table " + have->name + " has no row identity; add it with: " + have->addRowIdentity);
    if (CountRows(to, into->name) > 0)
      throw db::DatabaseError("the target's table " + into->name + " already holds rows; refusing to add to it");
  }

  std::vector<std::pair<std::string, std::int64_t>> copied;
  for (const db::TableInfo& t : tables) {
    const db::TableInfo* have = source.FindTable(t.name);
    if (!have) continue;
    const db::TableInfo* into = target.FindTable(t.name);
    copied.emplace_back(into->name, CopyRows(from, *have, to, *into, options.keepRowNumbers, progress));
  }
  for (const std::string& name : options.workTables) {
    const db::TableInfo* have = source.FindTable(name);
    if (!have) continue;
    if (!target.FindTable(name)) {
      to.Exec(CreateTableSql(*have));
      target.Invalidate();
    }
    const db::TableInfo* into = target.FindTable(name);
    if (CountRows(to, into->name) > 0)
      throw db::DatabaseError("the target's table " + into->name + " already holds rows; refusing to add to it");
    copied.emplace_back(into->name, CopyRows(from, *have, to, *into, false, progress));
  }
  // The server plans the run's statements by its statistics of the tables. And a row
  // just loaded costs its first reader a write: the server marks on the row's page that
  // the transaction which inserted it committed, and which pages all sessions see whole.
  // A vacuum does that now, once, for the tables filled, as the server's own upkeep
  // has done for a database it has held a while; else the first run pays it, row by row.
  if (toUri.scheme == db::DatabaseUri::Scheme::Postgresql && !copied.empty()) {
    std::string tables;
    for (const auto& [name, rows] : copied) tables += (tables.empty() ? "" : ", ") + db::QuoteName(name);
    to.Exec("VACUUM (ANALYZE) " + tables);
  }
  return copied;
}

}  // namespace quorvane::tools
