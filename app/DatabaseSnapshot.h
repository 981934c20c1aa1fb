// DatabaseSnapshot: a copy of an SQLite database for a dry run, so that the run can
// compute and write everything there while the site's file stays byte for byte as it
// was, its journal mode included.
//
// The copy is taken with SQLite's online backup through a connection that can only
// read: page by page, as one consistent state (what other programs committed before
// the copy began), rowids unchanged (VACUUM INTO would renumber the rows of tables
// without an INTEGER PRIMARY KEY, and the change list names rows by rowid). The
// original is never opened for writing. The copy lives in the caller's private
// folder, which removes it.
#pragma once

#include <filesystem>
#include <string>

namespace quorvane {

// Copies the database at SOURCE to the new file TARGET. Throws db::DatabaseError.
void CopyDatabase(const std::string& source, const std::filesystem::path& target);

}  // namespace quorvane
