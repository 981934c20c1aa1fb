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

#include <string>
#include <string_view>

#include "db/ColumnKind.h"
#include "db/Value.h"
#include "db/sql/Translation.h"

namespace quorvane::db::sql {

// TEXT (a literal of the script) converted as CONVERSION asks.
std::string ConvertLiteral(const std::string& text, ParamConversion conversion);

// The ISO form of a date text; throws for a text that is no valid date.
std::string IsoDateOrThrow(std::string_view text);

// The GLOB pattern that matches what the LIKE pattern PATTERN matches.
std::string LikeToGlob(std::string_view pattern);

// True when VALUE matches the LIKE pattern PATTERN, letter case counting.
bool LikeMatches(std::string_view value, std::string_view pattern);

// V as stored into a column (or variable) of kind TYPE.
Value StoreValue(const Value& v, ColumnType type);

}  // namespace quorvane::db::sql
