// The need script's raw-material line; see NeedScriptLine.h.
#include "passes/raw/NeedScriptLine.h"

namespace quorvane {

std::string QuoteSqlText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  for (char c : text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string NeedScriptRawLine(std::string_view description) {
  return "Rsub = " + QuoteSqlText(description) + ";";
}

}  // namespace quorvane
