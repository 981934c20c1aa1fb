// NeedScriptLine: the line of the purchase-need script that names its raw material.
//
// The need script (QueryNeedOrderP) declares its variables first; its line
// kNeedScriptRawLine (counting from 0) assigns RSub, and the raw-material pass
// replaces that line with NeedScriptRawLine(description) before each execution. The
// description is written as an SQL string literal, so any text (quotes included) is
// taken as the description and never as SQL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr std::size_t kNeedScriptRawLine = 4;

// "Rsub = '<description quoted>';"
std::string NeedScriptRawLine(std::string_view description);

}  // namespace quorvane
