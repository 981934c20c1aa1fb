// TrailingBlanks: the product's one rule for text, in the forms the SQLite layer uses.
//
// A text value's trailing blanks are not part of it. Sites' fixed-width columns hold
// 'P         ' where the run expects 'P'; comparisons, joins, LIKE, grouping, ordering,
// the string functions and bound values therefore behave as if every stored text had
// been trimmed on its right (blanks only, not tabs; leading blanks count). Writers of
// the run store values without trailing blanks and never rewrite a value only to trim
// it.
//
// On SQLite, comparisons and orderings take the built-in RTRIM collation (memcmp with
// trailing blanks ignored, as cheap as BINARY); the schema declares the fixed-width
// columns with it so that their indexes serve these comparisons, and the SQL states it
// explicitly, so results do not depend on how a site's schema was made. Functions that
// see the characters (LEN, RIGHT, LIKE, concatenation) get the value trimmed.
#pragma once

#include <string>
#include <string_view>

#include "db/ColumnKind.h"

namespace quorvane::db {

// The SQLite collation that compares text without its trailing blanks.
inline constexpr std::string_view kTextCollation = "RTRIM";

// Kinds whose values the rule applies to: the text columns (fixed-width and memo).
// Dates and times are stored as text too but written by the layer in one form.
inline bool FollowsTextRule(ColumnKind kind) { return kind == ColumnKind::Text || kind == ColumnKind::Memo; }

// SQL with the rule's collation when TYPE is a text kind: `"Type" COLLATE RTRIM`.
inline std::string CollatedText(std::string sql, ColumnType type) {
  if (!FollowsTextRule(type.kind)) return sql;
  return sql + " COLLATE " + std::string(kTextCollation);
}

// SQL: COLUMN (of TYPE) equals the text VALUE without regard to trailing blanks. When
// the column's own collation counts them (BYTEWISE: a schema made without COLLATE
// RTRIM), its indexes cannot serve the collated comparison; the range [v, v || '!')
// with v the value without trailing blanks holds every text equal to v but for
// trailing blanks (a blank sorts below '!'), is implied by the equality, and lets
// such an index narrow the lookup. VALUE is printed three times then.
inline std::string TextRange(const std::string& column, const std::string& value) {
  const std::string v = "rtrim(" + value + ", ' ')";
  return column + " >= " + v + " AND " + column + " < " + v + " || '!'";
}
inline std::string TextEquals(const std::string& column, ColumnType type, bool bytewise, const std::string& value) {
  std::string sql = CollatedText(column, type) + " = " + value;
  if (!bytewise || !FollowsTextRule(type.kind)) return sql;
  return sql + " AND " + TextRange(column, value);
}

// TEXT without its trailing blanks.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace quorvane::db
