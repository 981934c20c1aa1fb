// PostgresPrinter: the dialect printed as PostgreSQL SQL.
//
// The statements are the dialect printer's (db/sql/PrinterSpelling.h); this spells
// them for PostgreSQL, where the traps differ from SQLite's: a float-to-integer cast
// and round(double) round halves to even (values are rounded as numeric, which rounds
// halves away from zero, from their decimal of 15 digits, the same rule as on SQLite),
// int / int divides whole numbers (the division is on float8, which fails on zero),
// LIKE escapes with backslash (ESCAPE '' turns that off), text sorts by the database's
// collation (the text rule compares rtrim(x) COLLATE "C": byte order, trailing
// blanks not counted), parameters need a type (each gets its kind's), boolean and
// integer do not compare (logicals are booleans), nulls sort last (the printer
// states NULLS LAST where it orders). Text columns are character varying: a site's
// tables may have them, and the rule holds for either, so character(n), which pads
// every value it stores, buys nothing. Sums are exact: floats are summed as numeric.
#pragma once

#include <functional>
#include <memory>

#include "db/WriteCapture.h"
#include "db/sql/Translation.h"

namespace quorvane::db::sql {

// CAPTURE: the session's capture of writes for a change list (WriteCapture.h), asked
// at each write printed; it may answer null.
std::unique_ptr<BackendPrinter> MakePostgresPrinter(std::function<WriteCapture*()> capture = {});

}  // namespace quorvane::db::sql
