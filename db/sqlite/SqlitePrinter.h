// SqlitePrinter: the dialect engine's printer for SQLite (see BackendPrinter in
// db/sql/Translation.h): the dialect printer (db/sql/PrinterSpelling.h) with SQLite's
// spelling. Every type, literal and date operation is mapped explicitly (SQLite would
// guess from text), texts compare without their trailing blanks (RTRIM), LIKE becomes
// the equivalent case-sensitive GLOB, and the functions of SqliteFunctions.h stand in
// where SQLite's own behaviour differs from the dialect's.
#pragma once

#include <memory>

#include "db/sql/Translation.h"

namespace quorvane::db::sql {

std::unique_ptr<BackendPrinter> MakeSqlitePrinter();

}  // namespace quorvane::db::sql
