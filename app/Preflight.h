// Preflight: what the run checks on the database before it writes anything.
//
// Every table, column and index the run needs, the scripts' included (the compiled-in
// schema, db/SchemaCheck.h), must be there with a compatible kind; otherwise the run
// is refused with all that is missing listed, and the file is left exactly as it was:
// the check reads through a connection of its own that can only read, before the run
// connects (and switches the file to write-ahead logging).
// Values not of their column's kind (db/ValueCheck.h), in the columns the run reads
// (passes/ColumnsRead.h), are checked beside the run, on
// the database as it was before its first write (StartValueCheck); they are listed in
// the report and do not stop the run, but make its exit code 3.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/RunReport.h"
#include "db/BackgroundValueCheck.h"
#include "db/DatabaseUri.h"

namespace quorvane {

// Values listed one by one in the report; the rest are counted.
inline constexpr std::size_t kListedInvalidValues = 200;

// Throws db::DatabaseError naming every problem when DATABASE lacks something the run
// needs (or is not a database at all).
void CheckDatabaseBeforeRun(const db::DatabaseUri& database);

// Starts the value check of DATABASE; call it after the run has connected and before
// it writes. Its Result() goes into the report's invalid values.
std::unique_ptr<db::BackgroundValueCheck> StartValueCheck(const db::DatabaseUri& database);

}  // namespace quorvane
