// PrintableText: a value as an error message shows it.
//
// Messages are one line of text that a terminal, a log or a JSON report carries
// whole: a NUL byte would cut it short and a line break split it. Control characters
// (below 0x20, and 0x7F) are shown as \xNN; every other byte, UTF-8 included, as is.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane::db {

inline std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
    out += escaped;
  }
  return out;
}

}  // namespace quorvane::db
