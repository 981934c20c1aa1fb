// ColumnKind: the kind of a column, derived from its declared type.
//
// The database conventions carry each column's kind in its declared type
// (INTEGER, DOUBLE, CHAR(n), LOGICAL, DATE, TIME, MONEY, MEMO, BLOB). Databases made
// by other programs may use common synonyms (INT, REAL, VARCHAR(n), TEXT, BOOLEAN,
// NUMERIC...); those map to the nearest kind. An empty or unknown declared type is
// Unknown, which the dataset layer treats as compatible with nothing but Unknown.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::db {

enum class ColumnKind {
  Unknown,
  Integer,  // 32-bit signed integer, stored as integer
  Float,    // IEEE double, stored as real
  Text,     // CHAR(n): text, width n
  Logical,  // 0 or 1
  Date,     // text YYYY-MM-DD
  Time,     // text HH:MM:SS
  Money,    // number with at most 4 decimals
  Memo,     // long text
  Blob,     // bytes
};

struct ColumnType {
  ColumnKind kind = ColumnKind::Unknown;
  int width = 0;  // characters, for Text; 0 otherwise
};

// Parses a declared type ("CHAR(25)", "double", "Money") into its kind and width.
ColumnType ParseDeclaredType(std::string_view declared);

// The canonical declared type of a kind, as the schema writes it ("CHAR(n)" for Text).
std::string DeclaredTypeName(ColumnType type);

// A short lower-case name for messages: "integer", "float", "text(25)", "logical"...
std::string KindName(ColumnType type);

// True for the kinds that hold numbers (Integer, Float, Money, Logical).
bool IsNumericKind(ColumnKind kind);

// True for the kinds stored as text (Text, Memo, Date, Time).
bool IsTextualKind(ColumnKind kind);

// Whether a column declared ACTUAL serves where EXPECTED is wanted (the schema's
// column, a dataset's field): the same kind; or both numbers of the kinds integer,
// float and money (a site may store a quantity as any of them and the layer
// converts); or text and memo. Logical, date, time and blob columns only serve their
// own kind: an integer column is no logical, as the value check tests only a column
// declared logical for values other than 0 and 1.
bool KindsCompatible(ColumnKind expected, ColumnKind actual);

}  // namespace quorvane::db
