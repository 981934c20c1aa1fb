/*
 * Turns a column's declared SQL type into a ColumnType (a kind, plus a width for text), writes
 * kinds back out as schema and message names, and groups kinds into numeric, textual and
 * compatible sets. ParseDeclaredType trims and upper-cases the text, splits off a parenthesised
 * width, then matches the rest against lists of synonyms. Anything it does not match stays
 * Unknown.
 */
#include "db/ColumnKind.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "db/AsciiCase.h"

namespace quorvane::db {
namespace {

// Narrows the view without copying. The unsigned char cast keeps isspace defined for bytes above
// 127.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

ColumnType ParseDeclaredType(std::string_view declared) {
  // Upper-casing first lets "double", "Double" and "DOUBLE" match the same name below.
  const std::string text = AsciiUpper(Trim(declared));
  std::string base = text;
  int width = 0;
  // Example: " varchar( 25 ) " gives base "VARCHAR" and inner "25", so width is 25. With no ')',
  // inner runs to the end of the text.
  if (const auto open = text.find('('); open != std::string::npos) {
    base = std::string(Trim(std::string_view(text).substr(0, open)));
    const auto close = text.find(')', open);
    std::string_view inner = std::string_view(text).substr(open + 1, close == std::string::npos
                                                                          ? std::string::npos
                                                                          : close - open - 1);
    inner = Trim(inner);
    // from_chars reads only leading digits and leaves width at 0 when there are none: "CHAR(n)"
    // gives 0, and "CHAR(25,2)" gives 25.
    std::from_chars(inner.data(), inner.data() + inner.size(), width);
  }

  ColumnType t;
  if (base == "INTEGER" || base == "INT" || base == "SMALLINT" || base == "BIGINT" ||
      base == "SHORTINT" || base == "AUTOINC" || base == "ROWVERSION") {
    t.kind = ColumnKind::Integer;
  } else if (base == "DOUBLE" || base == "REAL" || base == "FLOAT" || base == "NUMERIC" ||
             base == "DECIMAL" || base == "DOUBLE PRECISION") {
    t.kind = ColumnKind::Float;
  } else if (base == "CHAR" || base == "VARCHAR" || base == "CHARACTER" || base == "TEXT" ||
             base == "CICHAR" || base == "NCHAR" || base == "NVARCHAR" || base == "STRING") {
    t.kind = ColumnKind::Text;
    // Only Text keeps the width, so "NUMERIC(10,2)" becomes a Float with width 0.
    t.width = width;
  } else if (base == "LOGICAL" || base == "BOOLEAN" || base == "BOOL") {
    t.kind = ColumnKind::Logical;
  } else if (base == "DATE") {
    t.kind = ColumnKind::Date;
  } else if (base == "TIME") {
    t.kind = ColumnKind::Time;
  } else if (base == "MONEY" || base == "CURDOUBLE" || base == "CURRENCY") {
    t.kind = ColumnKind::Money;
  } else if (base == "MEMO" || base == "NMEMO" || base == "CLOB") {
    t.kind = ColumnKind::Memo;
  } else if (base == "BLOB" || base == "BINARY" || base == "IMAGE" || base == "RAW") {
    t.kind = ColumnKind::Blob;
  }
  // An unmatched base such as "" or "VARCHAR2" returns the default: Unknown with width 0.
  return t;
}

std::string DeclaredTypeName(ColumnType type) {
  switch (type.kind) {
    case ColumnKind::Integer: return "INTEGER";
    case ColumnKind::Float: return "DOUBLE";
    case ColumnKind::Text: return "CHAR(" + std::to_string(type.width) + ")";
    case ColumnKind::Logical: return "LOGICAL";
    case ColumnKind::Date: return "DATE";
    case ColumnKind::Time: return "TIME";
    case ColumnKind::Money: return "MONEY";
    case ColumnKind::Memo: return "MEMO";
    case ColumnKind::Blob: return "BLOB";
    case ColumnKind::Unknown: break;
  }
  return "";
}

std::string KindName(ColumnType type) {
  switch (type.kind) {
    case ColumnKind::Integer: return "integer";
    case ColumnKind::Float: return "float";
    case ColumnKind::Text:
      // A width of 0 prints as plain "text", not "text(0)".
      return type.width > 0 ? "text(" + std::to_string(type.width) + ")" : "text";
    case ColumnKind::Logical: return "logical";
    case ColumnKind::Date: return "date";
    case ColumnKind::Time: return "time";
    case ColumnKind::Money: return "money";
    case ColumnKind::Memo: return "memo";
    case ColumnKind::Blob: return "blob";
    case ColumnKind::Unknown: break;
  }
  return "unknown";
}

// Logical counts as numeric here, but KindsCompatible does not treat it as a number.
bool IsNumericKind(ColumnKind kind) {
  return kind == ColumnKind::Integer || kind == ColumnKind::Float || kind == ColumnKind::Money ||
         kind == ColumnKind::Logical;
}

bool IsTextualKind(ColumnKind kind) {
  return kind == ColumnKind::Text || kind == ColumnKind::Memo || kind == ColumnKind::Date ||
         kind == ColumnKind::Time;
}

bool KindsCompatible(ColumnKind expected, ColumnKind actual) {
  auto number = [](ColumnKind k) {
    return k == ColumnKind::Integer || k == ColumnKind::Float || k == ColumnKind::Money;
  };
  auto text = [](ColumnKind k) { return k == ColumnKind::Text || k == ColumnKind::Memo; };
  // An identical kind always matches, so Unknown matches only Unknown, and Logical, Date, Time and
  // Blob match only themselves.
  if (expected == actual) return true;
  // Example: expected Money with actual Integer gives true; expected Text with actual Date gives
  // false.
  return (number(expected) && number(actual)) || (text(expected) && text(actual));
}

}  // namespace quorvane::db
