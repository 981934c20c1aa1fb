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

// The widest column whose equalities list the value's paddings (TextPaddings); a wider
// one takes TextRange.
inline constexpr int kMaxPaddedWidth = 40;

// Whether an equality with a column of TYPE whose collation counts trailing blanks can
// list the value's paddings: its declared width is known and at most kMaxPaddedWidth.
inline bool ListsPaddings(ColumnType type) {
  return FollowsTextRule(type.kind) && type.width > 0 && type.width <= kMaxPaddedWidth;
}

// SQL: the items of an IN list holding VALUE without its trailing blanks followed by 0,
// 1, ... WIDTH blanks. A column (of a collation that counts trailing blanks) IN such a
// list equals the value but for trailing blanks, and unlike TextRange it lets an index
// seek on the columns after this one too: (Rawdesc, Type, Plant) with all three listed
// is a seek per combination, where a range on Rawdesc reads every row of it. Exact for
// every stored text with at most WIDTH trailing blanks, which every text of the
// column's declared width is. VALUE is printed WIDTH + 1 times.
inline std::string TextPaddings(const std::string& value, int width) {
  const std::string v = "rtrim(" + value + ", ' ')";
  std::string sql = v;
  for (int n = 1; n <= width; ++n) sql += ", " + v + " || '" + std::string(static_cast<std::size_t>(n), ' ') + "'";
  return sql;
}

// TEXT without its trailing blanks.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace quorvane::db
