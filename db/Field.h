// Field: one column of a dataset's current record (a table's row or a query's result).
//
// Reading conventions, relied on by every pass:
//   - null number reads 0, null logical false, null text "", null date day 0
//     (30 December 1899); IsNull() is there where a rule needs to know; a text that
//     is not a date (an empty one included) read as a date is a DatabaseError;
//   - text is read without trailing blanks;
//   - a real read as an integer is rounded to nearest, halves to even (2.5 -> 2);
//   - currency is rounded to 4 decimals.
// Writing conventions: a float written to an integer column is rounded halves to even;
// a value written to a money column is rounded to 4 decimals (halves away from zero);
// text is stored without trailing blanks. A text holding a number reads as that number;
// a blank text reads 0; any other text read as a number is a DatabaseError. A non-finite
// number (a division by zero upstream) is never written: it is a DatabaseError.
// Reads of a detail table's field first bring the table up to its master's record.
// Writes require the owning table to be in
// edit state; they mark the field modified, and Post() writes only modified fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ColumnKind.h"
#include "db/Currency.h"
#include "db/Date.h"
#include "db/Value.h"

namespace quorvane::db {

class Table;

// The text form of a number as AsString() prints it: whole numbers without a fraction
// ("3"), other values with up to 15 significant digits ("0.1", "2.675").
std::string FormatNumber(double v);

class Field {
 public:
  Field(std::string name, ColumnType type, Table* owner = nullptr)
      : name_(std::move(name)), type_(type), owner_(owner) {}

  const std::string& FieldName() const { return name_; }
  ColumnType Type() const { return type_; }

  bool IsNull() const;
  std::string AsString() const;
  std::int32_t AsInteger() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  Date AsDateTime() const;
  const Value& RawValue() const;

  // Writes; each throws DatabaseError when the owner is not in edit state.
  void SetAsString(std::string_view v);
  void SetAsInteger(std::int64_t v);
  void SetAsFloat(double v);
  void SetAsCurrency(Currency v);
  void SetAsBoolean(bool v);
  void SetAsDateTime(Date v);
  void Clear();  // set to null

  bool Modified() const { return modified_; }
  // Modified to a value that would store differently from the one read: a number equal
  // to the one read (5 and 5.0 alike) or the same text (trailing blanks aside) is no
  // change.
  bool Changed() const;

  // Layer use: load a fetched value (clears Modified) or reset the modified mark.
  void Load(Value v) {
    value_ = std::move(v);
    modified_ = false;
  }
  void ClearModified() { modified_ = false; }

 private:
  void Store(Value v);
  void Sync() const;  // brings the owning table up to date before a read
  [[noreturn]] void ConversionError(std::string_view what) const;
  Date DayOrThrow(double days) const;  // the date of a day number written to a date column

  std::string name_;
  ColumnType type_;
  Table* owner_;
  Value value_;
  Value original_;  // the value before the first write since the last load or post
  bool modified_ = false;
};

}  // namespace quorvane::db
