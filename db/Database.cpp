/*
 * Gives the optional Database operations their fallback for a backend that does not override them:
 * scans find nothing, no snapshot read starts, interrupts are ignored, copies are refused and no
 * index columns are reported.
 */
#include "db/Database.h"

#include "db/DatabaseError.h"

namespace quorvane::db {

void Database::ScanValuesNotOfKind(const std::string&, const std::vector<ColumnInfo>&, const ValueNotOfKind&) {}

bool Database::BeginSnapshotRead() { return false; }

void Database::Interrupt() {}

// Always throws, so a dry run on such a backend stops before any work is done.
DatabaseUri Database::CopyInto(const std::string&) {
  throw DatabaseError("a dry run works on a private copy of the database, which this kind of database cannot make");
}

void Database::BeginDisposableLoad() {}

std::vector<std::string> Database::IndexColumnsOutsideTextRule(const std::string&) { return {}; }

}  // namespace quorvane::db
