#include "db/sql/NumberSkeleton.h"

#include "db/sql/Lexer.h"

namespace quorvane::db::sql {

bool NumberSkeleton(std::string_view s, std::string& key, std::vector<NumberRun>& runs) {
  key.clear();
  runs.clear();
  // The marker must not occur in the text itself, or two texts could share a key.
  if (s.find('\x01') != std::string_view::npos) return false;
  key.reserve(s.size());
  const std::size_t n = s.size();
  auto at = [&](std::size_t i) { return i < n ? s[i] : '\0'; };
  std::size_t i = 0;
  // Copies s[i, j) to the key and moves on to j.
  auto copyTo = [&](std::size_t j) {
    key.append(s.substr(i, j - i));
    i = j;
  };
  // The end of a quoted region opened at i by OPEN and closed by CLOSE, where a doubled
  // closing character stands for itself when DOUBLES; npos when it is not closed.
  auto quotedEnd = [&](char close, bool doubles) -> std::size_t {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (s[j] != close) continue;
      if (doubles && at(j + 1) == close) {
        ++j;
        continue;
      }
      return j + 1;
    }
    return std::string_view::npos;
  };
  while (i < n) {
    const char c = s[i];
    if ((c == '/' && at(i + 1) == '/') || (c == '-' && at(i + 1) == '-')) {
      const std::size_t e = s.find('\n', i);
      copyTo(e == std::string_view::npos ? n : e);
    } else if (c == '/' && at(i + 1) == '*') {
      const std::size_t e = s.find("*/", i + 2);
      if (e == std::string_view::npos) return false;
      copyTo(e + 2);
    } else if (c == '"' || c == '[' || c == '\'') {
      const std::size_t e = quotedEnd(c == '[' ? ']' : c, c != '[');
      if (e == std::string_view::npos) return false;
      copyTo(e);
    } else if (IsIdentStart(c) || (c == '#' && IsIdentPart(at(i + 1)))) {
      std::size_t j = i + 1;
      while (j < n && IsIdentPart(s[j])) ++j;
      copyTo(j);
    } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)))) {
      // A number as the lexer reads it; only a whole one standing alone is cut out.
      bool real = false;
      const std::size_t j = NumberEnd(s, i, real);
      if (!real && !IsIdentPart(at(j))) {
        key += '\x01';
        runs.push_back({i, j});
        i = j;
      } else {
        copyTo(j);
      }
    } else {
      key += c;
      ++i;
    }
  }
  return true;
}

}  // namespace quorvane::db::sql
