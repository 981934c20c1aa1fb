// PgEngineDb: the dialect engine on a schema of the suite's PostgreSQL cluster, for
// the tests that hold both backends to one table of cases.
//
// Scripts run through a Connection, as in the run: its grouped transaction, and a
// savepoint around each statement of a TRY block, where PostgreSQL's failed
// statement would otherwise abort the whole transaction; what a script did is
// committed before Query looks. A case's set-up and check run on a session of their
// own (the set-up through the engine, the check as plain SQL).
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/DatabaseFactory.h"
#include "db/sql/ScriptEngine.h"
#include "tests/sql/EngineTestSupport.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {

class PgEngineDb {
 public:
  // SCHEMA: tables in the conventions' declared types, made in PostgreSQL's types.
  explicit PgEngineDb(const std::string& schema) {
    pg_.Db().Exec(PostgresSchema(schema));
    std::string error;
    connection_.SetDatabase(*db::ParseDatabaseUri(pg_.Uri(), "", &error));
    connection_.Connect();
  }

  // A case's set-up SQL runs as it stands, so that it can store what the engine never
  // would (padded text). Where it stores 1 and 0 into logical columns, as SQLite takes
  // them, the server refuses it whole (a datatype mismatch) and it runs through the
  // engine instead, which converts them.
  void Setup(const std::string& sql) {
    try {
      pg_.Db().Exec(sql);
      return;
    } catch (const db::DatabaseError& e) {
      if (e.SqlState() != "42804") throw;
    }
    if (!setupEngine_) {
      setupCatalog_ = std::make_unique<db::Catalog>(pg_.Db());
      setupEngine_ = std::make_unique<db::sql::ScriptEngine>(pg_.Db(), *setupCatalog_, pg_.Db().MakeEnginePrinter());
    }
    setupEngine_->Execute(sql);
  }

  // Runs SCRIPT through the engine and commits. Throws DatabaseError.
  db::sql::ScriptOutcome Run(const std::string& script) { return RunAndCommit(connection_, script); }

  std::string Query(const std::string& sql) {
    auto st = pg_.Db().Prepare(sql);
    std::vector<std::vector<db::Value>> rows;
    while (st->Step()) {
      std::vector<db::Value> row;
      for (int c = 0; c < st->ColumnCount(); ++c) row.push_back(st->Column(c));
      rows.push_back(std::move(row));
    }
    return EngineDb::Render(rows);
  }

  // The conventions' declared types as PostgreSQL types (db/postgres/PostgresTypes.h).
  static std::string PostgresSchema(std::string schema) {
    const std::pair<const char*, const char*> types[] = {
        {R"(\bINTEGER\b)", "bigint"},   {R"(\bDOUBLE\b)", "double precision"}, {R"(\bCHAR\()", "varchar("},
        {R"(\bLOGICAL\b)", "boolean"},  {R"(\bMONEY\b)", "numeric(19,4)"},     {R"(\bMEMO\b)", "text"},
        {R"(\bDATE\b)", "date"}};
    for (const auto& [from, to] : types) schema = std::regex_replace(schema, std::regex(from, std::regex::icase), to);
    return schema;
  }

 private:
  PgTestDatabase pg_;
  db::Connection connection_{"PgEngineDb"};
  std::unique_ptr<db::Catalog> setupCatalog_;
  std::unique_ptr<db::sql::ScriptEngine> setupEngine_;
};

}  // namespace quorvane::testing
