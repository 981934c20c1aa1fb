// ValueConversion: the dialect's rules for turning one value into another, shared by
// the printers (literals bound as parameters), the interpreter (values assigned to
// script variables) and the functions registered on the SQLite connection.
//
//  - a date text is 'mm/dd/yyyy', 'm/d/yyyy' or ISO 'yyyy-mm-dd'; it is stored as ISO;
//  - integers: rounded, halves away from zero; money: rounded to 4 decimals, likewise;
//  - text stored into a text column loses its trailing blanks;
//  - a LIKE pattern (% and _) is matched case-sensitively, without its trailing blanks.
// Conversions that cannot be made throw DatabaseError naming the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/ColumnKind.h"
#include "db/DatabaseError.h"
#include "db/Value.h"
#include "db/sql/Translation.h"

namespace quorvane::db::sql {

// TEXT (a literal of the script) converted as CONVERSION asks.
std::string ConvertLiteral(const std::string& text, ParamConversion conversion);

// The ISO form of a date text; throws for a text that is no valid date.
std::string IsoDateOrThrow(std::string_view text);

// True when VALUE matches the LIKE pattern PATTERN, letter case counting.
bool LikeMatches(std::string_view value, std::string_view pattern);

// V as stored into a column (or variable) of kind TYPE.
Value StoreValue(const Value& v, ColumnType type);

// The message for a value that cannot be converted to WHAT ("an integer"): "cannot
// convert 'TEXT' to WHAT" with TEXT's control characters escaped; for a blob "a blob
// is not a valid NOUN" ("number").
std::string CannotConvert(std::string_view text, bool isBlob, std::string_view what, std::string_view noun);

// The message for a number that is not finite where a figure is stored, and whether
// an error's MESSAGE is that one (such an error trapped by TRY still means a figure
// could not be computed, which the run lists).
std::string NotFinite(double x);
bool IsNotFiniteMessage(std::string_view message);
// Whether E says that a figure could not be computed: the message above, or the
// standard state 22003 (numeric value out of range) of a server whose arithmetic or
// column refuses the value itself.
bool IsUncomputedFigure(const DatabaseError& e);

// The ISO date of the day number DAYS (as the dataset layer reads a number in a date
// column); throws DatabaseError when it lies outside years 1 to 9999.
std::string DateOfDayNumber(double days);

// TEXT as a time of day "HH:MM:SS" ("H:MM" and "H:MM:SS" are accepted); a blank text
// is no time (nullopt), as a blank date is no date. Throws DatabaseError for anything
// else ("25:99:99").
std::optional<std::string> TimeOrThrow(std::string_view text);

// X rounded halves away from zero as a 64-bit integer; nullopt when X is not finite
// or out of that range (which the dialect reports as "integer overflow").
std::optional<std::int64_t> RoundedInteger(double x);

}  // namespace quorvane::db::sql
