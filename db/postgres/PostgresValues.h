// PostgresValues: values between the server's text form and db::Value.
//
// Results come back in text form and are decoded by their column's type, so that the
// layer sees what it sees on SQLite: integers (int2/4/8) and logicals (boolean, as 1
// or 0) as integers, floats as reals, numeric as an integer when it is whole (as
// SQLite keeps a whole MONEY value) and as a real otherwise, dates as ISO text
// "YYYY-MM-DD", times as "HH:MM:SS", text as text (character(n) with its padding:
// the layer reads it without trailing blanks), bytea as bytes. Bound values go as
// text, bytes in binary form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Value.h"

namespace quorvane::db {

// Type OIDs of the built-in types the backend meets (pg_type.oid; fixed by the server).
namespace pgtype {
inline constexpr unsigned kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
                          kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
                          kTime = 1083, kTimestamp = 1114, kNumeric = 1700;
}

// The value of a result field: TEXT (LENGTH bytes) of type OID.
Value DecodeValue(const char* text, int length, unsigned oid);

// The text form of V for a parameter; BINARY is set for bytes, which go as they are.
std::string EncodeValue(const Value& v, bool* binary);

// Bound values as an execution sends them (EncodeValue each), with what libpq asks
// beside: lengths, formats (1: binary) and which are null.
struct EncodedParams {
  std::vector<std::string> texts;
  std::vector<int> lengths, formats;
  std::vector<bool> nulls;

  // The values' pointers for libpq (null for a null), valid while the texts are.
  std::vector<const char*> Pointers() const;
  int Count() const { return static_cast<int>(texts.size()); }
};
EncodedParams EncodeParams(const std::vector<Value>& values);

}  // namespace quorvane::db
