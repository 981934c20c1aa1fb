// ChangeRecorder: the list of every value a run changes (--changes, and the counts of
// a dry run), recorded by the backend while the connection writes.
//
// The connection attaches it when it connects, tells it when the database undid more
// than one statement (a whole group of work) and finishes it before it disconnects; a
// single failed statement, which the database undoes alone, the backend's recorder
// notices itself. Finish
// writes the list, one JSON object a line, to ChangeListSettings::outputPath (when
// given) and counts the changes per table and column; it never throws (a failure is
// kept in Error()). A backend that cannot record changes refuses to make one
// (MakeChangeRecorder in DatabaseFactory.h). Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::db {

class Database;

struct ChangeListSettings {
  std::string storePath;   // the store's file; removed by the caller
  std::string outputPath;  // the JSON-lines list, or "" for counts only
  // Natural key columns per table (names in any letter case).
  std::map<std::string, std::vector<std::string>> keys;
  // Tables listed row by row, before and after (names in any letter case).
  std::vector<std::string> refilledTables;
};

// What changed in one table: values per column, rows with a changed value, and rows
// removed and added (refilled tables, and rows the run deleted or inserted).
struct TableChangeCount {
  std::string table;
  std::vector<std::pair<std::string, std::int64_t>> columns;  // column, values changed
  std::int64_t rows = 0;
  std::int64_t removed = 0;
  std::int64_t added = 0;
};

class ChangeRecorder {
 public:
  virtual ~ChangeRecorder() = default;

  // Starts recording the changes made through DB. Throws DatabaseError.
  virtual void Attach(Database& db) = 0;
  // The database undid more than one statement: every value listed is read again.
  virtual void NoteFailedStatement() = 0;
  // Stops recording and writes the list and the counts. DB is the one given to
  // Attach, still open.
  virtual void Finish(Database& db) = 0;

  virtual bool Finished() const = 0;
  virtual const std::vector<TableChangeCount>& Counts() const = 0;
  // Why Finish failed, or "".
  virtual const std::string& Error() const = 0;
};

}  // namespace quorvane::db
