// DatabaseSnapshot: a private copy of the database for a dry run, so that the run can
// compute and write everything there while the site's database stays as it was.
//
// The copy is always an SQLite file, made through a connection that can only read, as
// one consistent state (what other programs committed before the copy began, nothing
// of what they commit during it), every row keeping its number (the change list names
// rows by it). An SQLite file is copied page by page (Database::CopyInto), its journal
// mode included. A server database is first checked as a run checks it (the dry run
// refuses what the run would refuse), then its tables of the conventions, and the
// run's work table SetTemp where it is there, are copied row by row in one
// repeatable-read transaction; each row's number in the file is its key on the server.
// The copy lives in the caller's private folder, which removes it.
#pragma once

#include <filesystem>

#include "db/DatabaseUri.h"
#include "tools/DatabaseCopy.h"

namespace quorvane {

// Copies the database SOURCE to the new file TARGET and returns the URI of the copy.
// PROGRESS, when given, is told of each piece of a server's table copied. Throws
// db::DatabaseError.
db::DatabaseUri CopyDatabase(const db::DatabaseUri& source, const std::filesystem::path& target,
                             const tools::CopyProgress& progress = {});

}  // namespace quorvane
