// Parser: builds the syntax tree of a dialect script from its tokens.
//
// Statements are separated by ";" (a trailing ";" is optional). Words are keywords
// without regard to case; a reserved word used as a name must be quoted. The whole
// script is parsed before any statement runs, so a syntax error anywhere raises
// DatabaseError("syntax error at line L, column C: ...") and nothing is executed.
// Nesting is bounded (kMaxNesting): a deeper script raises DatabaseError("expression
// nested too deeply at line L, column C"), so that no stage that walks the tree can
// run out of stack.
#pragma once

#include <string_view>
#include <vector>

#include "db/sql/Ast.h"
#include "db/sql/Lexer.h"

namespace quorvane::db::sql {

// How deeply a script may nest: the height of an expression tree (a chain a + b + c
// counts one level per operator; a subquery one level more than its tallest
// expression), the depth of parentheses, signs and NOTs, subqueries and TRY blocks.
// The parser, the resolver, the printers and the interpreter all recurse over the tree;
// this bound keeps their stack use to a few hundred kilobytes. SQLite refuses
// statements nested about a hundred levels deep already ("parser stack overflow"), so
// no script it could run is refused by this limit.
inline constexpr int kMaxNesting = 256;

// Parses TOKENS (from Tokenize, ending with End).
Script ParseScript(const std::vector<Token>& tokens);

// Convenience for tests and tools: tokenizes and parses SOURCE.
Script ParseScript(std::string_view source);

}  // namespace quorvane::db::sql
