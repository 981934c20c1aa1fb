// DatabaseSnapshot: a private copy of the database for a dry run, so that the run can
// compute and write everything there while the site's database stays byte for byte as
// it was, its journal mode included.
//
// The backend makes the copy (Database::CopyInto) through a connection that can only
// read, as one consistent state (what other programs committed before the copy
// began), every row keeping its number (the change list names rows by it). The
// original is never opened for writing. The copy lives in the caller's private folder,
// which removes it. A backend that cannot copy its database into a file refuses the
// dry run with a message.
#pragma once

#include <filesystem>

#include "db/DatabaseUri.h"

namespace quorvane {

// Copies the database SOURCE to the new file TARGET and returns the URI of the copy.
// Throws db::DatabaseError.
db::DatabaseUri CopyDatabase(const db::DatabaseUri& source, const std::filesystem::path& target);

}  // namespace quorvane
