// BackgroundValueCheck: the value check (db/ValueCheck.h) of the database as it was
// before the run's first write, on a connection and a thread of its own.
//
// Reading the number, date, time and logical columns the run reads (COLUMNS) costs a
// good part of a run;
// done beside the run it costs the run's time nothing where a second processor is
// free. The constructor pins a read snapshot of the database as it is now (call it
// after the run has connected and before it writes), so the values found are the ones
// the run reads, never ones the run has just written. A database that cannot read so
// without holding off the run's writes (Database::BeginSnapshotRead: SQLite outside
// write-ahead logging) is checked at once instead, so the run never waits for the
// check. Result() waits for the check and rethrows its
// error; the destructor interrupts a check that is still going (a run that stopped).
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "db/Database.h"
#include "db/DatabaseUri.h"
#include "db/ValueCheck.h"

namespace quorvane::db {

class BackgroundValueCheck {
 public:
  BackgroundValueCheck(const DatabaseUri& uri, CheckedColumns columns, std::size_t listLimit);
  ~BackgroundValueCheck();
  BackgroundValueCheck(const BackgroundValueCheck&) = delete;
  BackgroundValueCheck& operator=(const BackgroundValueCheck&) = delete;

  // Waits for the check; throws DatabaseError when it failed. Call once.
  InvalidValues Result();

 private:
  void Check(std::size_t listLimit) noexcept;

  std::unique_ptr<Database> database_;
  CheckedColumns columns_;
  std::thread thread_;
  InvalidValues found_;
  std::exception_ptr error_;
};

}  // namespace quorvane::db
