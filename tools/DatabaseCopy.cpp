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
                                                                       db::Database& to, const CopyProgress& progress) {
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

  const db::Dialect& dialect = from.GetDialect();
  std::vector<std::pair<std::string, std::int64_t>> copied;
  for (const db::TableInfo& t : tables) {
    const db::TableInfo* have = source.FindTable(t.name);
    if (!have) continue;
    const db::TableInfo* into = target.FindTable(t.name);
    std::vector<std::string> columns, targetColumns;
    std::string select = "SELECT " + dialect.rowIdentity;
    for (const db::ColumnInfo& c : into->columns) {
      const db::ColumnInfo* found = have->FindColumn(c.name);
      if (!found) continue;
      select += ", " + db::QuoteName(found->name);
      targetColumns.push_back(c.name);
    }
    // In pieces, in order of the row identity: each read starts after the last row.
    select += " FROM " + db::QuoteName(have->name) + " WHERE " + dialect.rowIdentity + " > " +
              dialect.Parameter(1) + " ORDER BY " + dialect.rowIdentity + " LIMIT " + std::to_string(kRowsPerRead);
    const std::int64_t total = CountRows(from, have->name);
    auto read = from.Prepare(select);
    to.Exec("BEGIN");
    try {
      std::unique_ptr<db::BulkInsert> load = to.BeginBulkInsert(into->name, targetColumns);
      std::int64_t done = 0;
      db::RowId after(-1);
      for (bool more = true; more;) {
        read->Reset();
        read->Bind(1, after);
        int n = 0;
        std::vector<db::Value> row(targetColumns.size());
        while (read->Step()) {
          after = read->ColumnRowId(0);
          for (std::size_t i = 0; i < row.size(); ++i) row[i] = read->Column(static_cast<int>(i + 1));
          load->Add(row);
          ++n;
        }
        done += n;
        more = n == kRowsPerRead;
        if (progress) progress(into->name, done, total);
      }
      load->Finish();
      load.reset();
      to.Exec("COMMIT");
      copied.emplace_back(into->name, done);
    } catch (...) {
      try {
        to.Exec("ROLLBACK");
      } catch (const db::DatabaseError&) {
      }
      throw;
    }
  }
  // The server plans the run's statements by its statistics of the tables.
  if (toUri.scheme == db::DatabaseUri::Scheme::Postgresql) to.Exec("ANALYZE");
  return copied;
}

}  // namespace quorvane::tools
