// SqliteChangeTracker: the change tracker of an SQLite connection (ChangeTracker.h).
//
// Commits of other programs show in PRAGMA data_version, which changes whenever
// another connection has committed to the file. Rows written by this connection are
// counted per table by SQLite's update hook, which sees every row change of the
// connection, triggers' included (it misses a DELETE without WHERE that SQLite runs
// as a truncation; the connection counts script writes per table besides). The hook
// is installed for the tracker's lifetime; the tracker must go before the database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/ChangeTracker.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

class SqliteDatabase;

class SqliteChangeTracker final : public ChangeTracker {
 public:
  explicit SqliteChangeTracker(SqliteDatabase& db);
  ~SqliteChangeTracker() override;
  SqliteChangeTracker(const SqliteChangeTracker&) = delete;
  SqliteChangeTracker& operator=(const SqliteChangeTracker&) = delete;

  std::uint64_t OtherCommits() override;
  std::uint64_t RowsWritten(const std::string& table, bool temporary) const override;

 private:
  void RowWritten(const char* database, const char* table);

  SqliteDatabase& db_;
  SqliteStatement dataVersion_;
  std::int64_t lastVersion_ = -1;
  std::uint64_t otherCommits_ = 0;
  // Rows written per table: the name for a table of the main database, "temp.NAME"
  // for a temporary one.
  std::unordered_map<std::string, std::uint64_t> tableWrites_;
  std::string lastTable_;                 // the table of the last row change (main)
  std::uint64_t* lastCounter_ = nullptr;  // and its counter
};

}  // namespace quorvane::db
