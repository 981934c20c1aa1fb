// PgEngineDb: the dialect engine on a schema of the suite's PostgreSQL cluster, for
// the tests that hold both backends to one table of cases.
//
// Scripts run through a Connection, as in the run: its grouped transaction, and a
// savepoint around each statement of a TRY block, where PostgreSQL's failed
// statement would otherwise abort the whole transaction; what a script did is
// committed before Query looks. Plain SQL (a case's set-up and check) runs on a
// session of its own.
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
    // The cases' plain set-up SQL stores 1 and 0 into logical columns, as SQLite takes
    // them; on the private cluster an integer may be assigned to a boolean column so
    // that the same set-up serves. Only plain SQL relies on this: the printer converts
    // every value it stores into a logical column itself.
    pg_.Db().Exec(
        "UPDATE pg_catalog.pg_cast SET castcontext = 'a' WHERE castsource = 'integer'::regtype "
        "AND casttarget = 'boolean'::regtype AND castcontext <> 'a'");
    pg_.Db().Exec(PostgresSchema(schema));
    std::string error;
    connection_.SetDatabase(*db::ParseDatabaseUri(pg_.Uri(), "", &error));
    connection_.Connect();
  }

  void Setup(const std::string& sql) { pg_.Db().Exec(sql); }

  // Runs SCRIPT through the engine and commits. Throws DatabaseError.
  db::sql::ScriptOutcome Run(const std::string& script) {
    db::sql::ScriptOutcome out;
    try {
      out = connection_.Engine().Execute(script);
    } catch (...) {
      connection_.CommitBeforeError();
      throw;
    }
    connection_.CommitWork();
    return out;
  }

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
};

}  // namespace quorvane::testing
