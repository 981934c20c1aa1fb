/*
 * Maps a PostgreSQL type name and its modifier to the layer's column kind, and maps a kind back to
 * the PostgreSQL type used to create a column of that kind.
 */
#include "db/postgres/PostgresTypes.h"

#include <fmt/format.h>

namespace quorvane::db {

ColumnType PostgresColumnType(std::string_view t, int typmod) {
  if (t == "int2" || t == "int4" || t == "int8") return {ColumnKind::Integer, 0};
  if (t == "float4" || t == "float8") return {ColumnKind::Float, 0};
  if (t == "numeric") {
    // typmod: ((precision << 16) | scale) + 4, or -1 for an unconstrained numeric.
    if (typmod < 4) return {ColumnKind::Float, 0};
    // For numeric(19,4), typmod is ((19 << 16) | 4) + 4; subtracting 4 and masking the low 16 bits
    // gives scale 4, which is read as Money.
    const int scale = (typmod - 4) & 0xffff;
    if (scale == 4) return {ColumnKind::Money, 0};
    return {scale == 0 ? ColumnKind::Integer : ColumnKind::Float, 0};
  }
  // varchar/bpchar typmod: the width + 4.
  if (t == "varchar" || t == "bpchar") return {ColumnKind::Text, typmod >= 4 ? typmod - 4 : 0};
  if (t == "text") return {ColumnKind::Memo, 0};
  if (t == "bool") return {ColumnKind::Logical, 0};
  if (t == "date") return {ColumnKind::Date, 0};
  if (t == "time") return {ColumnKind::Time, 0};
  if (t == "bytea") return {ColumnKind::Blob, 0};
  return {ColumnKind::Unknown, 0};
}

std::string PostgresTypeName(ColumnType type) {
  switch (type.kind) {
    case ColumnKind::Integer: return "bigint";
    case ColumnKind::Float: return "double precision";
    // A width of 0 or less, as read from a varchar with no length, becomes 255.
    case ColumnKind::Text: return fmt::format("character varying({})", type.width > 0 ? type.width : 255);
    case ColumnKind::Logical: return "boolean";
    case ColumnKind::Date: return "date";
    case ColumnKind::Time: return "time(0)";
    case ColumnKind::Money: return "numeric(19,4)";
    case ColumnKind::Memo: return "text";
    case ColumnKind::Blob: return "bytea";
    case ColumnKind::Unknown: break;
  }
  return "text";
}

}  // namespace quorvane::db
