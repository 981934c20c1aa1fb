// NumberText: the number a text holds, the one reading of number texts for the layer
// (a field read as a number, a text key matched against a number column).
//
// The whole text must be a decimal number ("12", "-3.5", "+1e3"); blanks and tabs
// around it are ignored. The reading does not depend on the locale (a comma is never
// a decimal point, whatever the window's locale), and reads no hexadecimal, infinity
// or not-a-number. nullopt for a blank text, for anything else and for a number beyond
// the range of a double; callers decide what a blank text means.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane::db {

std::optional<double> ParseNumberText(std::string_view text);

}  // namespace quorvane::db
