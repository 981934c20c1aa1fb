// NumberSkeleton: the text of a script with its whole-number literals cut out, made in
// one pass over the characters without tokenizing.
//
// The roll query is run once per order with only the order number changed; finding its
// cached translation through the full lexer costs more than running it. Two texts with
// the same skeleton differ only in the digits of the runs it cut out, so the engine
// can reuse the tokens of the first one and take the new digits.
//
// The scan follows the lexer's rules for comments, strings and quoted names so that a
// digit run it cuts out is where the lexer starts a number. A run is cut out only when
// it is a whole number standing alone: not part of a name, without fraction or
// exponent, and not followed by a name character. The engine still checks, for the
// first text of a skeleton, that every run is a whole-number token of the lexer's; a
// text it cannot scan (an unterminated string, a control character \x01) has no
// skeleton.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::db::sql {

struct NumberRun {
  std::size_t begin = 0;  // byte offsets of the digits in the text
  std::size_t end = 0;
};

// Fills KEY with TEXT where every stand-alone digit run is replaced by \x01 and RUNS
// with those runs in text order. False when the text has no skeleton.
bool NumberSkeleton(std::string_view text, std::string& key, std::vector<NumberRun>& runs);

}  // namespace quorvane::db::sql
