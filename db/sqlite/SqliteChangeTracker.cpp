#include "db/sqlite/SqliteChangeTracker.h"

#include <sqlite3.h>

#include <cstring>

#include "db/sqlite/SqliteDatabase.h"

namespace quorvane::db {

SqliteChangeTracker::SqliteChangeTracker(SqliteDatabase& db) : db_(db), dataVersion_(db, "PRAGMA data_version") {
  sqlite3_update_hook(
      db_.Handle(),
      [](void* self, int, const char* database, const char* table, sqlite3_int64) {
        static_cast<SqliteChangeTracker*>(self)->RowWritten(database, table);
      },
      this);
}

SqliteChangeTracker::~SqliteChangeTracker() { sqlite3_update_hook(db_.Handle(), nullptr, nullptr); }

void SqliteChangeTracker::RowWritten(const char* database, const char* table) {
  // Rows come in runs of one table: the last table's counter is found without a lookup.
  const bool main = std::strcmp(database, "main") == 0;
  // Only a table of the main database can match here, because lastTable_ stays empty otherwise.
  // The cached pointer survives rehashes, since unordered_map never moves its elements.
  if (lastCounter_ && main && lastTable_ == table) {
    ++*lastCounter_;
    return;
  }
  std::string key = main ? std::string(table) : std::string(database) + "." + table;
  lastCounter_ = &tableWrites_[key];
  lastTable_ = main ? key : std::string();
  ++*lastCounter_;
}

std::uint64_t SqliteChangeTracker::OtherCommits() {
  dataVersion_.Reset();
  const std::int64_t version = dataVersion_.Step() ? dataVersion_.ColumnInteger(0) : -1;
  dataVersion_.Reset();
  if (version != lastVersion_) {
    // The first poll only sets the baseline. After that, each poll that sees a new version adds
    // one, however many commits fell between polls.
    if (lastVersion_ != -1) ++otherCommits_;
    lastVersion_ = version;
  }
  return otherCommits_;
}

std::uint64_t SqliteChangeTracker::RowsWritten(const std::string& table, bool temporary) const {
  const auto it = tableWrites_.find(temporary ? "temp." + table : table);
  return it == tableWrites_.end() ? 0 : it->second;
}

}  // namespace quorvane::db
