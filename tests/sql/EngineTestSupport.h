// EngineTestSupport: a temporary database with the dialect engine on it, for the
// engine's tests. Rows are set up and checked through the fixture (plain SQL on
// SQLite, Fixture.h); scripts run through the engine; results are rendered as compact text
// ("1|abc|NULL;2|x|3.5", reals always with a decimal point) so that a table of cases
// can state its expected rows on one line.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/Value.h"
#include "db/sql/ScriptEngine.h"
#include "tests/support/Fixture.h"

namespace quorvane::testing {

// Runs SCRIPT through CONNECTION's engine, as the run does, and commits what it did
// (after an error, what came before it), so that another session sees it.
inline db::sql::ScriptOutcome RunAndCommit(db::Connection& connection, const std::string& script) {
  db::sql::ScriptOutcome out;
  try {
    out = connection.Engine().Execute(script);
  } catch (...) {
    connection.CommitBeforeError();
    throw;
  }
  connection.CommitWork();
  return out;
}

class EngineDb {
 public:
  // On the running test's backend (Fixture.h).
  explicit EngineDb(const std::string& schemaSql) : fixture_(schemaSql) { Open(); }
  EngineDb() { Open(); }  // the full schema

  Fixture& Fx() { return fixture_; }
  db::sql::ScriptEngine& Engine() { return connection_ ? connection_->Engine() : *engine_; }
  // Runs SCRIPT through the engine. On PostgreSQL it runs through a Connection, as in
  // the run: its grouped transaction, a savepoint around each statement of a TRY
  // block, and a commit before Query looks.
  db::sql::ScriptOutcome Run(const std::string& script) {
    return connection_ ? RunAndCommit(*connection_, script) : engine_->Execute(script);
  }
  // Rows of a query of the fixture (Fixture::Rows), rendered.
  std::string Query(const std::string& sql) { return Render(fixture_.Rows(sql)); }

 private:
  void Open() {
    if (fixture_.GetBackend() == Backend::Postgres) {
      connection_ = std::make_unique<db::Connection>("EngineDb");
      connection_->SetDatabase(fixture_.Uri());
      connection_->Connect();
      return;
    }
    catalog_ = std::make_unique<db::Catalog>(fixture_.Db());
    engine_ = std::make_unique<db::sql::ScriptEngine>(fixture_.Db(), *catalog_, fixture_.Db().MakeEnginePrinter());
  }

 public:
  static std::string Render(const db::Value& v);
  static std::string Render(const std::vector<std::vector<db::Value>>& rows);

 private:
  Fixture fixture_;
  std::unique_ptr<db::Catalog> catalog_;
  std::unique_ptr<db::sql::ScriptEngine> engine_;
  std::unique_ptr<db::Connection> connection_;  // PostgreSQL
};

inline std::string EngineDb::Render(const db::Value& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsInteger()) return std::to_string(v.Integer());
  if (v.IsReal()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v.Real());
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  if (v.IsText()) return v.Text();
  return "<blob>";
}

inline std::string EngineDb::Render(const std::vector<std::vector<db::Value>>& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) out += ";";
    for (std::size_t c = 0; c < rows[r].size(); ++c) out += (c ? "|" : "") + Render(rows[r][c]);
  }
  return out;
}

// The test name of a table case: its name with every character that is not a letter
// or a digit replaced by '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

}  // namespace quorvane::testing
