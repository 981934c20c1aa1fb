// Value: one database value as SQLite hands it over, or as a statement binds it.
//
// SQLite stores five classes: NULL, integer, real, text and blob. The kind of the
// column (db/ColumnKind.h) says what the value means (a date is text, a logical an
// integer 0 or 1); Value itself carries only the storage class.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::db {

using Blob = std::vector<unsigned char>;

class Value {
 public:
  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Blob v) : v_(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(v_); }
  bool IsReal() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsBlob() const { return std::holds_alternative<Blob>(v_); }
  bool IsNumber() const { return IsInteger() || IsReal(); }

  // REQUIRES: the matching Is...() holds.
  std::int64_t Integer() const { return std::get<std::int64_t>(v_); }
  double Real() const { return std::get<double>(v_); }
  const std::string& Text() const { return std::get<std::string>(v_); }
  const Blob& Bytes() const { return std::get<Blob>(v_); }

  // The number of an integer or real value; 0 for anything else.
  double Number() const {
    if (IsInteger()) return static_cast<double>(Integer());
    if (IsReal()) return Real();
    return 0.0;
  }

  friend bool operator==(const Value&, const Value&) = default;

  // True for a double below 2^53 in magnitude, where every whole number has a double
  // of its own: whole numbers compared as doubles there are compared exactly.
  static bool ExactWhole(double x) { return x < 9007199254740992.0 && x > -9007199254740992.0; }

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> v_;
};

}  // namespace quorvane::db
