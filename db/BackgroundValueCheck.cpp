#include "db/BackgroundValueCheck.h"

#include <sqlite3.h>

#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

BackgroundValueCheck::BackgroundValueCheck(const std::string& databasePath, std::size_t listLimit)
    : database_(std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::Mode::ReadOnly)) {
  SqliteStatement mode(*database_, "PRAGMA journal_mode");
  const bool walMode = mode.Step() && mode.Column(0).IsText() && mode.Column(0).Text() == "wal";
  mode.Reset();
  if (!walMode) {
    // A reader in rollback-journal mode would hold off the run's commits.
    found_ = FindInvalidValues(*database_, listLimit);
    database_.reset();
    return;
  }
  // The snapshot is taken by the first read inside the transaction, here, before the
  // run writes anything.
  database_->Exec("BEGIN");
  database_->Exec("SELECT count(*) FROM sqlite_schema");
  thread_ = std::thread([this, listLimit] { Check(listLimit); });
}

void BackgroundValueCheck::Check(std::size_t listLimit) noexcept {
  try {
    found_ = FindInvalidValues(*database_, listLimit);
  } catch (...) {
    error_ = std::current_exception();
  }
}

BackgroundValueCheck::~BackgroundValueCheck() {
  if (thread_.joinable()) {
    sqlite3_interrupt(database_->Handle());
    thread_.join();
  }
}

InvalidValues BackgroundValueCheck::Result() {
  if (thread_.joinable()) thread_.join();
  database_.reset();
  if (error_) std::rethrow_exception(error_);
  return found_;
}

}  // namespace quorvane::db
