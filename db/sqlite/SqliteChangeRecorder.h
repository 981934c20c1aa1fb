// SqliteChangeRecorder: the list of every value a run changes, taken from SQLite's
// pre-update hook (old and new values of every row change of the connection, those
// of triggers included).
//
// What it sees goes to a ChangeListStore (ChangeListStore.h), which writes the list at
// Finish. A value set to what it already held (same type, same value) is no change.
// Tables the run empties and fills again (given as refilled tables, e.g. RawPlant, and
// SetTemp, which the run drops and creates) are listed row by row instead: their rows
// before the run (read at Attach) and after it (read at Finish), a pair with the same
// row id and content dropping out. "row" is the rowid.
//
// The recorder watches the statements of the database it is attached to (see
// SqliteStatementObserver). An UPDATE run by a statement (not by a trigger) is compared
// only in the columns that statement assigns, which SQLite's authorizer names when the
// statement is prepared; every other row change is compared column by column.
//
// A statement that fails is undone by SQLite after the hook has seen its changes: each
// cell remembers the run of a statement that changed it last, and Finish reads the
// current value of the cells last changed by a run that failed, so that what an undone
// statement set never shows as new. After NoteFailedStatement (the database undid more
// than one statement: a whole transaction) it reads every listed cell. Not
// thread-safe. Finish never throws: a failure is kept in Error().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/ChangeRecorder.h"

namespace quorvane::db {

class SqliteDatabase;

class SqliteChangeRecorder final : public ChangeRecorder {
 public:
  explicit SqliteChangeRecorder(ChangeListSettings settings);
  ~SqliteChangeRecorder() override;
  SqliteChangeRecorder(const SqliteChangeRecorder&) = delete;
  SqliteChangeRecorder& operator=(const SqliteChangeRecorder&) = delete;

  // Starts recording the changes of DB's main database; the first call also reads the
  // refilled tables' rows as they are before the run. Throws DatabaseError.
  void Attach(SqliteDatabase& db);
  // The database undid more than the statement that failed (a whole transaction):
  // every listed cell is read again at Finish.
  void NoteFailedStatement() override;
  // Stops recording, reads the refilled tables' rows as they are now, writes the list
  // and the counts. DB must be the database given to Attach, still open.
  void Finish(SqliteDatabase& db);

  // The same, for an SQLite database opened through the factory.
  void Attach(Database& db) override;
  void Finish(Database& db) override;

  bool Finished() const override;
  const std::vector<TableChangeCount>& Counts() const override;
  // Why Finish failed, or "".
  const std::string& Error() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::db
