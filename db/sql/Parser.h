// Parser: builds the syntax tree of a dialect script from its tokens.
//
// Statements are separated by ";" (a trailing ";" is optional). Words are keywords
// without regard to case; a reserved word used as a name must be quoted. The whole
// script is parsed before any statement runs, so a syntax error anywhere raises
// DatabaseError("syntax error at line L, column C: ...") and nothing is executed.
#pragma once

#include <string_view>
#include <vector>

#include "db/sql/Ast.h"
#include "db/sql/Lexer.h"

namespace quorvane::db::sql {

// Parses TOKENS (from Tokenize, ending with End).
Script ParseScript(const std::vector<Token>& tokens);

// Convenience for tests and tools: tokenizes and parses SOURCE.
Script ParseScript(std::string_view source);

}  // namespace quorvane::db::sql
