/*
 * Runs FindInvalidValues on a read-only connection of its own, on a thread when that connection
 * holds a snapshot or else in the constructor; Result joins and rethrows.
 */
#include "db/BackgroundValueCheck.h"

#include <utility>

#include "db/DatabaseFactory.h"

namespace quorvane::db {

BackgroundValueCheck::BackgroundValueCheck(const DatabaseUri& uri, CheckedColumns columns, std::size_t listLimit)
    : database_(OpenDatabase(uri, OpenMode::ReadOnly)), columns_(std::move(columns)) {
  // The snapshot is taken here, before the run writes anything.
  if (!database_->BeginSnapshotRead()) {
    // With no snapshot the check runs here, so thread_ is never started and neither Result nor the
    // destructor joins.
    found_ = FindInvalidValues(*database_, columns_, listLimit);
    database_.reset();
    return;
  }
  thread_ = std::thread([this, listLimit] { Check(listLimit); });
}

void BackgroundValueCheck::Check(std::size_t listLimit) noexcept {
  try {
    found_ = FindInvalidValues(*database_, columns_, listLimit);
  } catch (...) {
    // Check is noexcept, so an escaping exception would terminate; Result rethrows it instead.
    error_ = std::current_exception();
  }
}

BackgroundValueCheck::~BackgroundValueCheck() {
  if (thread_.joinable()) {
    database_->Interrupt();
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
