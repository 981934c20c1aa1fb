// SqlitePrinter: the dialect engine's printer for SQLite (see BackendPrinter in
// db/sql/Translation.h). It maps every type, literal and date operation explicitly
// (SQLite would guess from text), compares texts without their trailing blanks
// (RTRIM), turns LIKE into the equivalent case-sensitive GLOB, and calls the functions
// of SqliteFunctions.h where SQLite's own behaviour differs from the dialect's.
#pragma once

#include <memory>

#include "db/sql/Translation.h"

namespace quorvane::db::sql {

std::unique_ptr<BackendPrinter> MakeSqlitePrinter();

}  // namespace quorvane::db::sql
