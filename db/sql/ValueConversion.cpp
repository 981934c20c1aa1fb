/*
 * These functions implement the dialect's value conversions. Date and time texts are validated and
 * put into ISO or HH:MM:SS form, LIKE patterns are matched with % and _, and script literals are
 * adjusted as their ParamConversion asks. StoreValue coerces a value into a column kind: it first
 * reads a text as a number through Numeric, then rounds, range-checks or reformats by kind. Every
 * failure throws DatabaseError, with a message built by CannotConvert, NotFinite or the date
 * helpers. The SQL functions registered on SQLite reuse LikeMatches, so the backend and the
 * interpreter match alike.
 */
#include "db/sql/ValueConversion.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "db/DatabaseError.h"
#include "db/Date.h"
#include "db/PrintableText.h"
#include "db/Rounding.h"
#include "db/TrailingBlanks.h"

namespace quorvane::db::sql {

// Throws rather than returning empty text, so a bad date literal stops the statement;
// PrintableText escapes the text for the message.
std::string IsoDateOrThrow(std::string_view text) {
  if (auto d = ParseDate(text)) return d->ToIso();
  throw DatabaseError("invalid date: '" + PrintableText(text) + "'");
}

std::string CannotConvert(std::string_view text, bool isBlob, std::string_view what, std::string_view noun) {
  if (isBlob) return "a blob is not a valid " + std::string(noun);
  return "cannot convert '" + PrintableText(text) + "' to " + std::string(what);
}

namespace {
constexpr std::string_view kNotFinite = "a computed value is not a finite number";
}  // namespace

std::string NotFinite(double x) { return fmt::format("{} ({})", kNotFinite, x); }

// The marker is looked for anywhere in MESSAGE, so a message that quotes it among other words
// still counts.
bool IsNotFiniteMessage(std::string_view message) { return message.find(kNotFinite) != std::string_view::npos; }

bool IsUncomputedFigure(const DatabaseError& e) { return IsNotFiniteMessage(e.what()) || e.SqlState() == "22003"; }

std::string DateOfDayNumber(double days) {
  if (auto d = DateFromDays(days)) return d->ToIso();
  throw DatabaseError(fmt::format("date out of range: day number {} (dates run from 0001-01-01 to 9999-12-31)", days));
}

std::optional<std::string> TimeOrThrow(std::string_view text) {
  // A text of spaces only, or an empty one, is no time rather than an error.
  if (text.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
  // H or HH, then :MM and an optional :SS, each within its range.
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  bool valid = !text.empty();
  while (valid && i < text.size() && count < 3) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t digits = i - start;
    // The hour may have one or two digits, but minutes and seconds need exactly two: '9:05' passes
    // and '9:5' does not.
    valid = digits >= 1 && digits <= 2 && (count == 0 || digits == 2);
    if (!valid) break;
    parts[count++] = std::stoi(std::string(text.substr(start, digits)));
    // A separator must be ':' with more text after it, so '12:' fails.
    if (i < text.size()) valid = text[i++] == ':' && i < text.size();
  }
  // At least an hour and a minute are needed, and nothing may follow the third part. '24:00' fails
  // on the hour check. With only two parts the seconds stay 0, so '9:05' becomes 09:05:00.
  valid = valid && i == text.size() && count >= 2 && parts[0] <= 23 && parts[1] <= 59 && parts[2] <= 59;
  if (!valid) throw DatabaseError("invalid time: '" + PrintableText(text) + "'");
  return fmt::format("{:02}:{:02}:{:02}", parts[0], parts[1], parts[2]);
}

bool LikeMatches(std::string_view v, std::string_view p) {
  // Iterative match with backtracking to the last '%'.
  std::size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  // Trace of 'abc' against 'a%c': 'a' matches; '%' records star and mark; 'c' fails against 'b',
  // so the '%' takes one more character; then 'c' matches 'c' and the whole pattern is used.
  while (i < v.size()) {
    if (j < p.size() && (p[j] == '_' || p[j] == v[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '%') {
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '%') ++j;
  return j == p.size();
}

std::string ConvertLiteral(const std::string& text, ParamConversion conversion) {
  switch (conversion) {
    case ParamConversion::None: return text;
    case ParamConversion::Date: return IsoDateOrThrow(text);
    case ParamConversion::Glob: return std::string(WithoutTrailingBlanks(text));  // the printer makes the pattern
    case ParamConversion::RTrim: {
      std::size_t n = text.size();
      while (n > 0 && text[n - 1] == ' ') --n;
      return text.substr(0, n);
    }
  }
  // Reached only for a value outside the enumerators, which passes the text unchanged.
  return text;
}

namespace {

// A text that is a whole number or a decimal number, as a Value; else null.
Value Numeric(const std::string& s) {
  // The whole text must parse. '12' is the integer 12, '1.5' and '1e3' are reals, and ' 12',
  // '12abc' or '' give null.
  std::int64_t i = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ec == std::errc() && p == s.data() + s.size()) return Value(i);
  double d = 0;
  auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec2 == std::errc() && q == s.data() + s.size()) return Value(d);
  return Value();
}

std::string TextOrEmpty(const Value& v) { return v.IsText() ? v.Text() : std::string(); }

// V as text for a message: a number as written.
std::string FormatValue(const Value& v) {
  if (v.IsInteger()) return std::to_string(v.Integer());
  if (v.IsReal()) return fmt::format("{}", v.Real());
  return TextOrEmpty(v);
}

}  // namespace

std::optional<std::int64_t> RoundedInteger(double x) {
  const double r = RoundHalfAwayFromZero(x);
  // 2^63 is the first double past the range; every double below it converts exactly.
  if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

Value StoreValue(const Value& v, ColumnType type) {
  if (v.IsNull()) return v;
  switch (type.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Logical: {
      // Text is first read as a number, so '2.5' becomes the real 2.5 and then the integer 3.
      Value n = v.IsText() ? Numeric(v.Text()) : v;
      if (n.IsReal()) {
        const auto i = RoundedInteger(n.Real());
        if (!i) throw DatabaseError("integer overflow");
        n = Value(*i);
      }
      // A text that is no number, or a blob, ends here: 'abc' gives "cannot convert 'abc' to an
      // integer".
      if (!n.IsInteger()) throw DatabaseError(CannotConvert(TextOrEmpty(v), v.IsBlob(), "an integer", "number"));
      // A logical value is 1 or 0, whatever number it was made from.
      if (type.kind == ColumnKind::Logical) return Value(std::int64_t{n.Integer() != 0});
      return n;
    }
    case ColumnKind::Money:
    case ColumnKind::Float: {
      Value n = v.IsText() ? Numeric(v.Text()) : v;
      // Integers are stored as they are, even in a money column; only reals are checked for
      // finiteness and rounded for money.
      if (n.IsInteger()) return n;
      if (n.IsReal()) {
        if (!std::isfinite(n.Real())) throw DatabaseError(NotFinite(n.Real()));
        return type.kind == ColumnKind::Money ? Value(RoundMoney(n.Real())) : n;
      }
      throw DatabaseError(CannotConvert(TextOrEmpty(v), v.IsBlob(), "a number", "number"));
    }
    case ColumnKind::Date:
      if (v.IsText()) return Value(IsoDateOrThrow(v.Text()));
      // A number is taken as a day number and turned into its ISO date.
      if (v.IsNumber()) return Value(DateOfDayNumber(v.Number()));
      throw DatabaseError(CannotConvert(TextOrEmpty(v), v.IsBlob(), "a date", "date"));
    case ColumnKind::Time:
      if (v.IsText()) {
        const auto time = TimeOrThrow(v.Text());
        // A blank text stores as null.
        return time ? Value(*time) : Value();
      }
      // Numbers cannot be times; FormatValue writes them into the message, as in "cannot convert
      // '5' to a time".
      throw DatabaseError(CannotConvert(FormatValue(v), v.IsBlob(), "a time", "time"));
    case ColumnKind::Text:
      if (v.IsText()) return Value(ConvertLiteral(v.Text(), ParamConversion::RTrim));
      // A non-text value in a text column is kept as it is.
      return v;
    default: return v;
  }
}

}  // namespace quorvane::db::sql
