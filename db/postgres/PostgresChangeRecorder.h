// PostgresChangeRecorder: the list of every value a run changes on a PostgreSQL
// server, taken from what the run's own writes return.
//
// A server has no hook that sees a session's row changes, and a list read from the
// tables before and after would take in other programs' writes as the run's. So, while
// the recorder is attached, every write of a table it lists returns what it changed
// (WriteCapture.h): an UPDATE is joined by row key with the table as the statement
// found it, and returns per row it writes the key, the natural key and each assigned
// column before and after; an INSERT returns the rows it adds, a DELETE the rows it
// removes. The session hands those rows over as it checks each result (TakeRows), and
// what they say goes to a ChangeListStore, which writes the list at Finish: "row" is the
// row's key on the server (ChangeListStore.h gives the format). A value set to what it
// already held is no change. Tables the run empties and fills again (the refilled
// tables, and SetTemp) are listed row by row from their rows before the run (read at
// Attach) and after it (read at Finish); a table without a row key (the work table a
// run makes on a server) numbers its rows in the order of their contents.
//
// A failed statement returns nothing, but a rollback undoes statements that did: the
// session tells the recorder of every transaction command it sends (NoteCommand), each
// captured write is a run, and the runs a rollback (whole, or to a savepoint) undoes
// are marked; Finish reads the current value of each cell last changed by a marked run,
// and of every listed cell after NoteFailedStatement. Triggers or rules that write
// beside a statement would change rows no result shows: Attach refuses a database that
// has them. Not thread-safe. Finish never throws: a failure is kept in Error().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/ChangeListStore.h"
#include "db/ChangeRecorder.h"
#include "db/Value.h"
#include "db/WriteCapture.h"

struct pg_result;

namespace quorvane::db {

class PostgresDatabase;

class PostgresChangeRecorder final : public ChangeRecorder, public WriteCapture {
 public:
  explicit PostgresChangeRecorder(ChangeListSettings settings);
  ~PostgresChangeRecorder() override;
  PostgresChangeRecorder(const PostgresChangeRecorder&) = delete;
  PostgresChangeRecorder& operator=(const PostgresChangeRecorder&) = delete;

  // Starts recording the writes of DB (a PostgresDatabase) and reads the refilled
  // tables' rows as they are before the run. Throws DatabaseError, also for a database
  // with triggers or rules that write.
  void Attach(Database& db) override;
  void NoteFailedStatement() override;
  void Finish(Database& db) override;
  bool Finished() const override { return finished_; }
  const std::vector<TableChangeCount>& Counts() const override { return counts_; }
  const std::string& Error() const override { return error_; }

  std::optional<UpdateCapture> Update(const std::string& table, const std::string& alias,
                                      const std::vector<std::string>& columns) override;
  std::string Insert(const std::string& table) override;
  std::string Delete(const std::string& table, const std::string& alias) override;

  // For the session: SQL, a command it is about to send (transaction commands count);
  // and the result of a statement, whose rows are taken when it is a captured write.
  void NoteCommand(std::string_view sql);
  void TakeRows(const pg_result* result);

 private:
  enum class Kind { Update, Insert, Delete };
  // What the rows of one captured statement hold after its marker column and row key:
  // the natural key's values, then per assigned column its value before and after
  // (Update), or every column of the table (Insert, Delete).
  struct Shape {
    Kind kind;
    int table;
    std::vector<int> columns;
  };

  // The listed table named TABLE (any letter case), or -1.
  int ListedTable(const std::string& table) const;
  int AddShape(Kind kind, int table, std::vector<int> columns);
  // The RETURNING clause of an INSERT or DELETE of TABLE: every column of its rows,
  // named with PREFIX ("" or "alias.").
  std::string ReturningRows(Kind kind, const std::string& table, const std::string& prefix);
  void ReadRefilledRows(Database& db, int id, bool before);
  // The row whose values are in valueScratch_, as a JSON object of COLUMNS, in json_.
  void RowJson(const std::vector<std::string>& columns);
  bool Undone(std::int64_t run) const;
  void Detach();

  ChangeListSettings settings_;
  std::unique_ptr<ChangeListStore> store_;
  PostgresDatabase* db_ = nullptr;
  std::unordered_map<std::string, int> listed_;  // folded name -> table id, of the tables known at Attach
  std::vector<bool> keyed_;                      // per table id: it has the row key
  std::vector<Shape> shapes_;
  std::map<std::pair<Kind, std::vector<int>>, int> shapeIds_;  // (kind, table then columns) -> shape

  std::int64_t run_ = 0;             // captured writes taken so far
  std::int64_t transactionStart_ = 0;
  std::vector<std::pair<std::string, std::int64_t>> savepoints_;  // open ones, with the run they began after
  std::vector<std::pair<std::int64_t, std::int64_t>> undone_;     // runs (first, last] a rollback undid
  bool undoneAll_ = false;

  bool finished_ = false;
  std::string error_;
  std::vector<TableChangeCount> counts_;
  std::vector<CellValue> keyScratch_, rowScratch_;
  std::vector<Value> valueScratch_;
  std::string json_;
};

}  // namespace quorvane::db
