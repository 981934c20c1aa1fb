// SqlQuote: names and text values written into SQL text.
//
// QuoteName gives "name" with every " doubled, QuoteText gives 'text' with every '
// doubled: the forms SQLite and the dialect the stored scripts are written in both
// read back as exactly NAME and TEXT, whatever characters they hold.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::db {

namespace detail {
inline std::string Quoted(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (char c : s) {
    if (c == quote) out += quote;
    out += c;
  }
  out += quote;
  return out;
}
}  // namespace detail

inline std::string QuoteName(std::string_view name) { return detail::Quoted(name, '"'); }
inline std::string QuoteText(std::string_view text) { return detail::Quoted(text, '\''); }

}  // namespace quorvane::db
