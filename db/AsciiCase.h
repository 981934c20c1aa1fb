// AsciiCase: letter case of the ASCII letters only, the one rule for everything the
// program compares without regard to case: table, column, field, variable and function
// names, the dialect's keywords and declared types, and the few stored texts a rule
// reads that way ("YES").
//
// Bytes other than a-z and A-Z (UTF-8 sequences included) are left as they are, in
// any locale: std::toupper would look the locale up for every character (names are
// compared on every field read of the walks) and, under a locale with a single-byte
// character set, change letters beyond ASCII too.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::db {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

constexpr bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace quorvane::db
