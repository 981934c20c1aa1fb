#include "db/sql/ValueConversion.h"

#include <charconv>
#include <cmath>

#include "db/DatabaseError.h"
#include "db/Date.h"
#include "db/Rounding.h"
#include "db/TrailingBlanks.h"

namespace quorvane::db::sql {

std::string IsoDateOrThrow(std::string_view text) {
  if (auto d = ParseDate(text)) return d->ToIso();
  throw DatabaseError("invalid date: '" + std::string(text) + "'");
}

std::string LikeToGlob(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    switch (c) {
      case '%': out += '*'; break;
      case '_': out += '?'; break;
      case '*': out += "[*]"; break;
      case '?': out += "[?]"; break;
      case '[': out += "[[]"; break;
      default: out += c; break;
    }
  }
  return out;
}

bool LikeMatches(std::string_view v, std::string_view p) {
  // Iterative match with backtracking to the last '%'.
  std::size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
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
    case ParamConversion::Glob: return LikeToGlob(WithoutTrailingBlanks(text));
    case ParamConversion::RTrim: {
      std::size_t n = text.size();
      while (n > 0 && text[n - 1] == ' ') --n;
      return text.substr(0, n);
    }
  }
  return text;
}

namespace {

// A text that is a whole number or a decimal number, as a Value; else null.
Value Numeric(const std::string& s) {
  std::int64_t i = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ec == std::errc() && p == s.data() + s.size()) return Value(i);
  double d = 0;
  auto [q, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec2 == std::errc() && q == s.data() + s.size()) return Value(d);
  return Value();
}

}  // namespace

Value StoreValue(const Value& v, ColumnType type) {
  if (v.IsNull()) return v;
  switch (type.kind) {
    case ColumnKind::Integer:
    case ColumnKind::Logical: {
      Value n = v.IsText() ? Numeric(v.Text()) : v;
      if (n.IsInteger()) return n;
      if (n.IsReal()) return Value(static_cast<std::int64_t>(RoundHalfAwayFromZero(n.Real())));
      throw DatabaseError("cannot convert '" + (v.IsText() ? v.Text() : std::string("blob")) + "' to an integer");
    }
    case ColumnKind::Money:
    case ColumnKind::Float: {
      Value n = v.IsText() ? Numeric(v.Text()) : v;
      if (n.IsInteger()) return n;
      if (n.IsReal()) return type.kind == ColumnKind::Money ? Value(RoundMoney(n.Real())) : n;
      throw DatabaseError("cannot convert '" + (v.IsText() ? v.Text() : std::string("blob")) + "' to a number");
    }
    case ColumnKind::Date:
      if (v.IsText()) return Value(IsoDateOrThrow(v.Text()));
      return v;
    case ColumnKind::Text:
      if (v.IsText()) return Value(ConvertLiteral(v.Text(), ParamConversion::RTrim));
      return v;
    default: return v;
  }
}

}  // namespace quorvane::db::sql
