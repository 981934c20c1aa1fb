// DatabaseFactory: opens the database a DatabaseUri names, with the backend its scheme
// names. The one place that knows which backends this build has: everything else
// works on the Database interface (Database.h).
//
// Schemes: sqlite: (a file) and postgresql:// (a server, whose session is always set
// up by its backend). Modes:
//  - Run: the run's connection. The database must exist (a missing one is "database
//    not found: PATH", never a new empty one) and be writable; the backend sets up
//    the session the run's guarantees depend on (SQLite: write-ahead log,
//    synchronous=NORMAL, a fixed page cache).
//  - ReadOnly: reading only (checks, the value check, the benchmark's scan floor).
//  - ReadWrite: an existing database, written by a tool; no session set-up.
//  - Create: a new database (or an existing one), for quorvane-db create and sample;
//    on a server, the database must exist already.
// Throws DatabaseError; a scheme this build has no backend for is refused with a
// message naming the database (its password masked).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/ChangeRecorder.h"
#include "db/Database.h"
#include "db/DatabaseUri.h"
#include "db/TableInfo.h"

namespace quorvane::db {

enum class OpenMode { Run, ReadOnly, ReadWrite, Create };

std::unique_ptr<Database> OpenDatabase(const DatabaseUri& uri, OpenMode mode);

// An empty database of its own, in memory, gone when closed: a reference to compare
// catalogues with (the embedded schema made in it says what the run needs).
std::unique_ptr<Database> OpenScratchDatabase();

// The tables SCHEMA_SQL makes (CREATE TABLE and CREATE INDEX in the conventions'
// declared types), in its order, as the catalogue reads them from a scratch database.
std::vector<TableInfo> TablesMadeBy(std::string_view schemaSql);

// The URI of the SQLite file PATH (as given: not made absolute).
DatabaseUri SqliteUri(const std::string& path);

// Removes the SQLite file PATH with the side files SQLite keeps beside it (journal,
// write-ahead log, shared memory), ignoring any that are not there; for a file a tool
// made and gives up.
void RemoveSqliteFiles(const std::string& path);

// The statements that make TABLES (the compiled-in schema's tables, as its catalogue
// describes them) and their indexes in the database URI names, tables first: the
// schema text itself in an SQLite file; on a server, each table with the self-filling
// key its rows are identified by.
std::vector<std::string> SchemaStatementsFor(const DatabaseUri& uri, const std::vector<TableInfo>& tables);

// The run lock of the database URI names, held until the returned object is
// destroyed: SQLite: a lock on the file (RunLock.h); PostgreSQL: an advisory lock on a
// session of its own (PostgresRunLock.h), which the server drops when a killed run's
// session goes. Throws RunLockHeld when another run holds it, DatabaseError otherwise.
class HeldRunLock {
 public:
  virtual ~HeldRunLock() = default;
};
std::unique_ptr<HeldRunLock> TakeRunLock(const DatabaseUri& uri);

// The recorder of the change list for a run on the database URI names (see
// ChangeRecorder.h); a backend that cannot record changes is refused with a
// DatabaseError.
std::unique_ptr<ChangeRecorder> MakeChangeRecorder(const DatabaseUri& uri, ChangeListSettings settings);

}  // namespace quorvane::db
