/*
 * Converts between the server's text result form and Value, and encodes bound Values for libpq.
 * DecodeValue dispatches on the column's type OID, and a whole numeric becomes an integer.
 * EncodeParams runs EncodeValue over each parameter and records its length, its format (text or
 * binary) and whether it is null. Pointers then turns these into the array libpq reads.
 */
#include "db/postgres/PostgresValues.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "db/DatabaseError.h"

namespace quorvane::db {
namespace {

std::int64_t ToInteger(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must parse: trailing characters, an empty text or a value beyond 64 bits all
  // throw.
  if (ec != std::errc() || end != s.data() + s.size()) throw DatabaseError("not an integer from the server: " + std::string(s));
  return v;
}

double ToReal(std::string_view s) {
  // The server's spellings of the special float values are matched exactly before the general
  // parse.
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) throw DatabaseError("not a number from the server: " + std::string(s));
  return v;
}

// A numeric: whole values that fit in 64 bits are integers ("12.0000" is 12).
Value Numeric(std::string_view s) {
  const auto point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const bool fractionIsZero =
      point == std::string_view::npos || s.find_first_not_of('0', point + 1) == std::string_view::npos;
  // Example: "12.0000" has a zero fraction and whole part "12", so it becomes integer 12. "-0.50",
  // or a whole part of 19 digits, stays real. The 18-digit cap keeps every accepted whole part
  // inside int64.
  if (fractionIsZero && whole.find_first_not_of("-0123456789") == std::string_view::npos && whole.size() <= 18 &&
      !whole.empty() && whole != "-")
    return Value(ToInteger(whole));
  return Value(ToReal(s));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw DatabaseError("bad bytea text from the server");
}

}  // namespace

Value DecodeValue(const char* text, int length, unsigned oid) {
  const std::string_view s(text, static_cast<std::size_t>(length));
  switch (oid) {
    case pgtype::kInt2:
    case pgtype::kInt4:
    case pgtype::kInt8:
    case pgtype::kOid: return Value(ToInteger(s));
    case pgtype::kFloat4:
    case pgtype::kFloat8: return Value(ToReal(s));
    case pgtype::kNumeric: return Numeric(s);
    // Only "t" is true; any other text decodes as 0.
    case pgtype::kBool: return Value(static_cast<std::int64_t>(s == "t" ? 1 : 0));
    case pgtype::kBytea: {
      Blob bytes;
      // Hex bytea text starts with \x and then holds two digits per byte, so "\x0aff" gives bytes
      // 10 and 255. Text without that prefix gives an empty Blob.
      if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
        for (std::size_t i = 2; i + 1 < s.size(); i += 2)
          bytes.push_back(static_cast<unsigned char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
      }
      return Value(std::move(bytes));
    }
    default: return Value(std::string(s));
  }
}

std::string EncodeValue(const Value& v, bool* binary) {
  *binary = false;
  if (v.IsInteger()) return std::to_string(v.Integer());
  if (v.IsReal()) {
    const double x = v.Real();
    // x != x holds only for NaN; these words are the spellings the server reads back as special
    // floats.
    if (x != x) return "NaN";
    if (x == std::numeric_limits<double>::infinity()) return "Infinity";
    if (x == -std::numeric_limits<double>::infinity()) return "-Infinity";
    char buf[64];
    // to_chars with no format gives the shortest text that reads back as the same double, so 0.1
    // prints as "0.1".
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, end);
  }
  if (v.IsText()) return v.Text();
  if (v.IsBlob()) {
    *binary = true;
    // Bytes go raw with format 1, so they need no hex escaping.
    return std::string(v.Bytes().begin(), v.Bytes().end());
  }
  // Null and any other value encode as empty text; EncodeParams marks nulls, so Pointers passes
  // nullptr for them.
  return {};
}

EncodedParams EncodeParams(const std::vector<Value>& values) {
  EncodedParams e;
  for (const Value& v : values) {
    bool binary = false;
    e.texts.push_back(EncodeValue(v, &binary));
    e.lengths.push_back(static_cast<int>(e.texts.back().size()));
    e.formats.push_back(binary ? 1 : 0);
    e.nulls.push_back(v.IsNull());
  }
  return e;
}

std::vector<const char*> EncodedParams::Pointers() const {
  std::vector<const char*> pointers;
  // libpq sends a null pointer as SQL NULL, whatever its length entry says.
  for (std::size_t i = 0; i < texts.size(); ++i) pointers.push_back(nulls[i] ? nullptr : texts[i].c_str());
  return pointers;
}

}  // namespace quorvane::db
