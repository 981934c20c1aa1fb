// PgDialectRunner: runs statements of the dialect on the suite's PostgreSQL cluster
// through the PostgreSQL printer, for the tests that hold both backends to one table
// of cases.
//
// Until the script engine runs on the backend interface, the statements are resolved
// against an SQLite twin of the PostgreSQL schema (same tables, same kinds: the
// resolver only needs names and kinds), printed for PostgreSQL and run on it with the
// script's literals bound as the engine binds them. Scripts of one statement without
// variables or temporary tables only: Supports() says which.
#pragma once

#include <charconv>
#include <regex>
#include <string>

#include "db/DatabaseError.h"
#include "db/postgres/PostgresPrinter.h"
#include "db/sql/Lexer.h"
#include "db/sql/Parser.h"
#include "db/sql/Resolver.h"
#include "db/sql/ValueConversion.h"
#include "tests/sql/EngineTestSupport.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {

class PgDialectRunner {
 public:
  // SCHEMA: the tables in the conventions' declared types, with unquoted names (so
  // that plain SQL of the cases reaches them on both backends).
  explicit PgDialectRunner(const std::string& schema) : twin_(TwinSchema(schema)) {
    // The cases' plain set-up SQL stores 1 and 0 into logical columns, as SQLite takes
    // them; on the private cluster an integer may be assigned to a boolean column so
    // that the same set-up serves. Only plain SQL relies on this: the printer converts
    // every value it stores into a logical column itself (AsLogical).
    pg_.Db().Exec(
        "UPDATE pg_catalog.pg_cast SET castcontext = 'a' WHERE castsource = 'integer'::regtype "
        "AND casttarget = 'boolean'::regtype AND castcontext <> 'a'");
    pg_.Db().Exec(PostgresSchema(schema));
  }

  // Plain SQL run on both the cluster and the twin (a table made here must be known
  // to the resolver too).
  void Setup(const std::string& sql) {
    pg_.Db().Exec(sql);
    if (sql.find("CREATE TABLE") != std::string::npos) twin_.Fx().Exec(sql);
  }

  static bool Supports(const std::string& script) {
    const auto tokens = db::sql::Tokenize(script);
    for (const auto& t : tokens)
      if (t.text.find('#') != std::string::npos || t.IsWord("DECLARE") || t.IsWord("TRY")) return false;
    return db::sql::ParseScript(tokens).statements.size() == 1;
  }

  // Runs SCRIPT; its rows when it returns some. Throws DatabaseError.
  std::vector<std::vector<db::Value>> Run(const std::string& script) {
    const auto tokens = db::sql::Tokenize(script);
    std::vector<const db::sql::Token*> literals;
    for (const auto& t : tokens)
      if (t.IsLiteral()) literals.push_back(&t);
    db::sql::Script parsed = db::sql::ParseScript(tokens);
    db::sql::Stmt& stmt = *parsed.statements.at(0);
    db::Catalog catalog(twin_.Fx().Db());
    db::sql::Resolution res = db::sql::Resolve(stmt, catalog, {});
    db::sql::Translation t = db::sql::MakePostgresPrinter()->Print(stmt, std::move(res));
    std::vector<std::vector<db::Value>> rows;
    for (const db::sql::BackendStatement& b : t.statements) {
      auto st = pg_.Db().Prepare(b.sql);
      for (std::size_t k = 0; k < b.params.size(); ++k)
        st->Bind(static_cast<int>(k + 1), Literal(*literals.at(static_cast<std::size_t>(b.params[k].slot)),
                                                  b.params[k].conversion));
      rows.clear();
      while (st->Step()) {
        std::vector<db::Value> row;
        for (int c = 0; c < st->ColumnCount(); ++c) row.push_back(st->Column(c));
        rows.push_back(std::move(row));
      }
    }
    return rows;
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

  // The twin's text columns take the text rule's collation, as the PostgreSQL catalogue
  // reports no column whose indexes count trailing blanks.
  static std::string TwinSchema(const std::string& schema) {
    return std::regex_replace(schema, std::regex(R"(\bCHAR\((\d+)\))", std::regex::icase), "CHAR($1) COLLATE RTRIM");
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
  static db::Value Literal(const db::sql::Token& t, db::sql::ParamConversion conversion) {
    if (t.kind == db::sql::TokenKind::String) {
      if (conversion == db::sql::ParamConversion::None) return db::Value(t.text);
      return db::Value(db::sql::ConvertLiteral(t.text, conversion));
    }
    if (t.kind == db::sql::TokenKind::Integer) {
      std::int64_t v = 0;
      std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
      return db::Value(v);
    }
    return db::Value(std::stod(t.text));
  }

  PgTestDatabase pg_;
  EngineDb twin_;
};

}  // namespace quorvane::testing
