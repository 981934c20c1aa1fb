// NewDatabase: a new, empty SQLite database file for the tool to fill.
//
// The file is claimed atomically (created exclusively), so an existing file - a
// site's live database, say - is never opened, changed or truncated: that is a
// DatabaseError saying the file exists. CreateWithSchema() then runs the whole schema
// in one transaction. If anything fails after the file was claimed, the half-made
// file is removed again (db::RemoveSqliteFiles).
#pragma once

#include <memory>
#include <string>

#include "db/Database.h"

namespace quorvane::tools {

// Claims PATH (throws db::DatabaseError when it exists or cannot be created) and
// opens it read-write, through the factory.
std::unique_ptr<db::Database> ClaimNewDatabase(const std::string& path);

// A new database at PATH with every table and index of the schema.
void CreateWithSchema(const std::string& path);

}  // namespace quorvane::tools
