// ScriptEngine: runs statement scripts of the dialect on the connection's database.
//
// A script is one or more statements separated by ";": SELECT, INSERT, UPDATE (plain,
// and UPDATE alias ... FROM with joins), DELETE, CREATE TABLE, DROP TABLE, DECLARE,
// SET and bare assignment, TRY ... CATCH ALL END TRY. The engine lexes and parses the
// text into an AST, resolves names and kinds against the catalogue, prints the
// backend's SQL with the printer the backend chose (Database::MakeEnginePrinter) and
// runs it statement by statement, in order, with no transaction around it.
//
// Errors: a failing statement inside TRY skips the rest of that TRY block and the
// script goes on after END TRY (the failure is counted), unless the error is Fatal()
// or a Conflict() with another session (which the guarded unit around retries);
// outside TRY it raises
// DatabaseError with the database's message, the statement's number and its text.
// A syntax error raises DatabaseError naming line and column.
//
// Variables are bound parameters; "#" tables are temporary tables of the connection.
// Translations are cached by text (and by shape, so texts that differ only in their
// literal values reuse one prepared statement).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnKind.h"
#include "db/Value.h"
#include "db/sql/Translation.h"

namespace quorvane::db {
class Database;
class Catalog;
}  // namespace quorvane::db

namespace quorvane::db::sql {

struct ResultColumn {
  std::string name;
  ColumnType type;  // the kind the engine resolved for the expression
};

struct ResultSet {
  std::vector<ResultColumn> columns;
  std::vector<std::vector<Value>> rows;
};

struct ScriptOutcome {
  std::optional<ResultSet> lastSelect;  // the result of the last SELECT that returned one
  int statementsRun = 0;
  int failedInTry = 0;                  // statements that failed inside TRY blocks
  std::vector<std::string> tryErrors;   // their messages, in order
  // Of those, the ones where a figure could not be computed: it came out not finite,
  // or out of the range its arithmetic or its column allows (IsUncomputedFigure).
  std::vector<std::string> uncomputedFigures;
};

class ScriptEngine {
 public:
  // PRINTER prints for DB's backend (DB.MakeEnginePrinter()).
  ScriptEngine(Database& db, Catalog& catalog, std::unique_ptr<BackendPrinter> printer);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Parses and translates TEXT without running it (a syntax error throws). Later
  // Execute() calls with the same text reuse the translation.
  void Prepare(std::string_view text);

  // Runs TEXT. Throws DatabaseError as described above.
  ScriptOutcome Execute(std::string_view text);

  // Called before each statement that may write, with the table it writes ("" when
  // it names none), so that the connection can open its grouped transaction and drop
  // what datasets kept of that table; and after each statement completes.
  void SetWriteHooks(std::function<void(std::string_view table)> beforeWrite, std::function<void()> afterStatement);

  // Called around each statement of a TRY block (BEGIN before it; END after it, with
  // whether it failed), so that the connection can keep a failed one to itself on a
  // backend where an error aborts the transaction (Connection::BeginGuarded).
  void SetGuardHooks(std::function<void()> begin, std::function<void(bool failed)> end);

  // Called before a TRY block traps an error; it throws when the error must end the
  // script after all (the connection's group was rolled back with it). Fatal()
  // errors are never trapped.
  void SetTryErrorCheck(std::function<void()> check);

  // Where set, a TRY block that is one write (and no handler) is sent without a wait,
  // like the writes outside TRY: BEGIN makes it a guarded unit of its own or returns
  // false (it then runs the ordinary way); SETTLE ends the units sent, once their
  // answers are in, with the index (among them) of the one that failed, which the
  // engine then traps as a TRY block does; FORGET drops them after an error that
  // ends the script (Connection::BeginUnitSentAhead).
  void SetSentUnitHooks(std::function<bool()> begin, std::function<void(std::optional<std::size_t>)> settle,
                        std::function<void()> forget);

  // Statements that failed inside TRY blocks since the engine was made (run report).
  std::int64_t TryFailureCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::db::sql
