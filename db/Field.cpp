#include "db/Field.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "db/DatabaseError.h"
#include "db/NumberText.h"
#include "db/PrintableText.h"
#include "db/Rounding.h"
#include "db/Table.h"
#include "db/TrailingBlanks.h"

namespace quorvane::db {

namespace {

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The number a text holds (NumberText.h). A blank text is 0, like a null; nullopt
// when the text is not a number.
std::optional<double> ParseNumber(std::string_view text) {
  if (Trim(text).empty()) return 0.0;
  return ParseNumberText(text);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::optional<bool> ParseBool(std::string_view text) {
  const std::string t = Upper(Trim(text));
  if (t.empty() || t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") return false;
  if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") return true;
  return std::nullopt;
}

constexpr int kPrintedDigits = 15;
constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

}  // namespace

std::string FormatNumber(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(v));
  }
  // 15 significant digits, the precision a double holds for sure: 0.1 + 0.2 prints
  // "0.3", not the "0.30000000000000004" that a round-trip form would show.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, kPrintedDigits);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

void Field::Sync() const {
  if (owner_) owner_->SyncForFieldRead();
}

bool Field::IsNull() const {
  Sync();
  return value_.IsNull();
}

const Value& Field::RawValue() const {
  Sync();
  return value_;
}

void Field::ConversionError(std::string_view what) const {
  std::string shown;
  if (value_.IsText()) shown = "'" + PrintableText(value_.Text()) + "'";
  else if (value_.IsBlob()) shown = "a blob";
  else if (value_.IsInteger()) shown = std::to_string(value_.Integer());  // exact, however large
  else shown = FormatNumber(value_.Number());
  throw DatabaseError("field " + name_ + ": " + shown + " is not a valid " + std::string(what));
}

std::string Field::AsString() const {
  Sync();
  if (value_.IsNull()) return "";
  if (value_.IsText()) return std::string(TrimRight(value_.Text()));
  if (value_.IsBlob()) return std::string(value_.Bytes().begin(), value_.Bytes().end());
  if (type_.kind == ColumnKind::Logical) return value_.Number() != 0 ? "True" : "False";
  if (value_.IsInteger()) return std::to_string(value_.Integer());
  if (type_.kind == ColumnKind::Money) {
    // Money shows its 4 decimals at most, rounded as money is: 1.23456 -> "1.2346".
    return FormatNumber(static_cast<double>(Currency::FromDouble(value_.Real()).Units()) / 10000.0);
  }
  return FormatNumber(value_.Real());
}

std::int32_t Field::AsInteger() const {
  Sync();
  double v = 0;
  if (value_.IsNull()) return 0;
  if (value_.IsInteger()) {
    const std::int64_t i = value_.Integer();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
      ConversionError("32-bit integer");
    return static_cast<std::int32_t>(i);
  }
  if (value_.IsReal()) {
    v = value_.Real();
  } else if (value_.IsText()) {
    const auto n = ParseNumber(value_.Text());
    if (!n) ConversionError("integer");
    v = *n;
  } else {
    ConversionError("integer");
  }
  const double r = RoundHalfEven(v);
  if (!std::isfinite(r) || r < kInt32Min || r > kInt32Max) ConversionError("32-bit integer");
  return static_cast<std::int32_t>(r);
}

double Field::AsFloat() const {
  Sync();
  if (value_.IsNull()) return 0.0;
  // An infinite figure in the database (another program's overflow) is no number to
  // compute with: the record that reads it fails.
  if (value_.IsReal() && !std::isfinite(value_.Real())) ConversionError("number");
  if (value_.IsNumber()) return value_.Number();
  if (value_.IsText()) {
    const auto n = ParseNumber(value_.Text());
    if (!n) ConversionError("number");
    return *n;
  }
  ConversionError("number");
}

Currency Field::AsCurrency() const {
  Sync();
  if (value_.IsInteger()) return Currency::FromUnits(value_.Integer() * 10000);
  return Currency::FromDouble(AsFloat());
}

bool Field::AsBoolean() const {
  Sync();
  if (value_.IsNull()) return false;
  if (value_.IsNumber()) return value_.Number() != 0;
  if (value_.IsText()) {
    const auto b = ParseBool(value_.Text());
    if (!b) ConversionError("logical value");
    return *b;
  }
  ConversionError("logical value");
}

Date Field::AsDateTime() const {
  Sync();
  if (value_.IsNull()) return Date();
  if (value_.IsText()) {
    // An empty text is not a date: reading it as day 0 would date the record before
    // every start date without a word.
    const auto d = ParseDate(Trim(value_.Text()));
    if (!d) ConversionError("date");
    return *d;
  }
  if (value_.IsNumber()) {
    const auto d = DateFromDays(value_.Number());
    if (!d) ConversionError("date");
    return *d;
  }
  ConversionError("date");
}

void Field::Store(Value v) {
  if (!owner_) throw DatabaseError("field " + name_ + " cannot be modified: it is not a table's field");
  owner_->NotifyFieldChanged();
  if (!modified_) original_ = std::move(value_);
  value_ = std::move(v);
  modified_ = true;
}

bool Field::Changed() const {
  if (!modified_) return false;
  if (value_ == original_) return false;
  // A text that differs only in trailing blanks is the same value: a padded value
  // read and written back unchanged is not rewritten trimmed.
  if (value_.IsText() && original_.IsText())
    return WithoutTrailingBlanks(value_.Text()) != WithoutTrailingBlanks(original_.Text());
  if (!value_.IsNumber() || !original_.IsNumber()) return true;
  if (value_.IsInteger() == original_.IsInteger()) return true;  // two different integers or reals
  // An integer and a real: equal only when the real is that whole number exactly
  // (below 2^53, where every integer has its own double).
  const Value& i = value_.IsInteger() ? value_ : original_;
  const double r = value_.IsInteger() ? original_.Real() : value_.Real();
  return !(Value::ExactWhole(r) && static_cast<double>(i.Integer()) == r && static_cast<std::int64_t>(r) == i.Integer());
}

void Field::SetAsString(std::string_view v) {
  switch (type_.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float:
    case ColumnKind::Money: {
      if (Trim(v).empty()) return Clear();
      const auto n = ParseNumber(v);
      if (!n) throw DatabaseError("field " + name_ + ": '" + PrintableText(v) + "' is not a valid number");
      return SetAsFloat(*n);
    }
    case ColumnKind::Logical: {
      const auto b = ParseBool(v);
      if (!b) throw DatabaseError("field " + name_ + ": '" + PrintableText(v) + "' is not a valid logical value");
      return SetAsBoolean(*b);
    }
    case ColumnKind::Date: {
      if (Trim(v).empty()) return Clear();
      const auto d = ParseDate(Trim(v));
      if (!d) throw DatabaseError("field " + name_ + ": '" + PrintableText(v) + "' is not a valid date");
      return SetAsDateTime(*d);
    }
    default:
      return Store(Value(std::string(TrimRight(v))));
  }
}

void Field::SetAsInteger(std::int64_t v) {
  switch (type_.kind) {
    case ColumnKind::Float:
    case ColumnKind::Money: return Store(Value(static_cast<double>(v)));
    case ColumnKind::Logical: return Store(Value(v != 0));
    case ColumnKind::Date: return SetAsDateTime(DayOrThrow(static_cast<double>(v)));
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Time: return Store(Value(std::to_string(v)));
    default: return Store(Value(v));
  }
}

void Field::SetAsFloat(double v) {
  if (!std::isfinite(v)) {
    throw DatabaseError("field " + name_ + ": cannot store a non-finite number");
  }
  switch (type_.kind) {
    case ColumnKind::Integer: {
      // The dataset layer's rule: halves to even (2.5 -> 2).
      const double r = RoundHalfEven(v);
      if (r < kInt32Min || r > kInt32Max)
        throw DatabaseError("field " + name_ + ": " + FormatNumber(v) + " is out of the integer range");
      return Store(Value(static_cast<std::int64_t>(r)));
    }
    case ColumnKind::Money: return Store(Value(RoundMoney(v)));
    case ColumnKind::Logical: return Store(Value(v != 0));
    case ColumnKind::Date: return SetAsDateTime(DayOrThrow(v));
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Time: return Store(Value(FormatNumber(v)));
    default: return Store(Value(v));
  }
}

Date Field::DayOrThrow(double days) const {
  if (auto d = DateFromDays(days)) return *d;
  throw DatabaseError("field " + name_ + ": day number " + FormatNumber(days) + " is out of the date range");
}

void Field::SetAsCurrency(Currency v) {
  if (type_.kind == ColumnKind::Money || type_.kind == ColumnKind::Float) {
    return Store(Value(static_cast<double>(v.Units()) / 10000.0));
  }
  SetAsFloat(v.ToDouble());
}

void Field::SetAsBoolean(bool v) {
  if (IsTextualKind(type_.kind)) return Store(Value(std::string(v ? "True" : "False")));
  Store(Value(v));
}

void Field::SetAsDateTime(Date v) {
  if (IsNumericKind(type_.kind)) return SetAsInteger(v.Serial());
  Store(Value(v.ToIso()));
}

void Field::Clear() { Store(Value()); }

}  // namespace quorvane::db
