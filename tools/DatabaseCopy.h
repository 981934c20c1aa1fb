// DatabaseCopy: every table of the conventions copied from one database to another,
// on any two backends (SQLite to PostgreSQL and back), and the conventions' schema
// made on either.
//
// CreateConventionSchema makes every table and index of the compiled-in schema in
// DB (which URI names), refusing a database that already holds any of the tables.
// CopyConventionTables copies the rows of every such table FROM holds into TO: the
// columns both have, in FROM's row order (so rows keep their order of identity),
// streamed in pieces through TO's bulk load (COPY on PostgreSQL), a transaction per
// table. TO gets the schema first when it has none of the tables; a TO table that
// already holds rows is refused before anything is copied. Throws DatabaseError.
// CopyOptions may keep every row's number and take work tables along (below).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/Database.h"
#include "db/DatabaseUri.h"

namespace quorvane::tools {

void CreateConventionSchema(const db::DatabaseUri& uri, db::Database& db);

// (table, rows copied so far, rows of the table)
using CopyProgress = std::function<void(const std::string&, std::int64_t, std::int64_t)>;

struct CopyOptions {
  // Each copied row keeps its number: the target's row identity is set to the
  // source's, so that a list naming rows of the copy names the source's rows. Only
  // into an SQLite file (which numbers rows it adds after the highest one); without
  // it, the target numbers the rows anew in the source's order.
  bool keepRowNumbers = false;
  // Tables beyond the conventions' (the run's work tables) that are copied too where
  // FROM has them: made in TO with FROM's columns in the conventions' declared types,
  // rows numbered anew (a work table may have no row identity). Into an SQLite file.
  std::vector<std::string> workTables;
};

// Rows copied per table, in schema order, the work tables after.
std::vector<std::pair<std::string, std::int64_t>> CopyConventionTables(db::Database& from, const db::DatabaseUri& toUri,
                                                                       db::Database& to, const CopyProgress& progress,
                                                                       const CopyOptions& options = {});

}  // namespace quorvane::tools
