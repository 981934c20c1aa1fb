// Lexer: splits a dialect script into tokens.
//
// Tokens are bare identifiers (keywords included: the parser decides what is a keyword,
// without regard to case), "quoted" and [bracketed] identifiers, #temp identifiers,
// 'strings' (a doubled '' stands for one quote), numbers, operators and punctuation.
// Comments (//, -- to the end of the line, /* ... */) and white space are skipped.
// Every token keeps its byte range and its line and column (1-based) in the source, so
// that errors can name a position and a statement's text can be cut from the source.
// An unterminated string, identifier or comment raises DatabaseError with its position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::db::sql {

enum class TokenKind {
  Identifier,        // bare word or #temp name; keywords are identifiers too
  QuotedIdentifier,  // "name" or [name]; text holds the name without quotes
  String,            // text holds the value, quotes undoubled
  Integer,
  Real,
  Operator,          // = <> != < > <= >= + - * / % || ( ) , ; .
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::size_t begin = 0;  // byte offsets of the token in the source
  std::size_t end = 0;
  int line = 1;
  int column = 1;

  bool IsOperator(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
  // True for a bare word equal to WORD without regard to case.
  bool IsWord(std::string_view word) const;
  bool IsLiteral() const {
    return kind == TokenKind::String || kind == TokenKind::Integer || kind == TokenKind::Real;
  }
};

// The lexer's character classes: a name starts with a letter, '_', '@' or any byte of
// a multi-byte character and goes on with those, digits, '$' and '#'.
inline bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' ||
         static_cast<unsigned char>(c) >= 0x80;
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsIdentPart(char c) { return IsIdentStart(c) || IsDigit(c) || c == '$' || c == '#'; }

// The end of the number that starts at BEGIN of S (a digit, or '.' before a digit):
// digits, a fraction, an exponent. REAL: it has a fraction or an exponent.
inline std::size_t NumberEnd(std::string_view s, std::size_t begin, bool& real) {
  std::size_t i = begin;
  real = false;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    real = true;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t p = i + 1;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    if (p < s.size() && IsDigit(s[p])) {
      real = true;
      i = p;
      while (i < s.size() && IsDigit(s[i])) ++i;
    }
  }
  return i;
}

// Tokens of SOURCE, ending with one End token.
std::vector<Token> Tokenize(std::string_view source);

// The shape of a token list: the tokens with every literal value replaced by its class,
// so that two scripts that differ only in literal values have the same shape.
std::string ShapeKey(const std::vector<Token>& tokens);

}  // namespace quorvane::db::sql
