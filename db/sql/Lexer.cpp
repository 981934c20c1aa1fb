/*
 * Tokenizes a script in one forward pass. Scanner::Run skips blanks and comments, picks the token
 * class from the current character, and appends a Token with its byte range, line and column; the
 * last token is a single End. Line and column stay correct only because every step that can cross
 * a newline goes through Advance. ShapeKey then folds a token list into a string in which literal
 * values become class markers.
 */
#include "db/sql/Lexer.h"

#include <cctype>

#include <fmt/format.h>

#include "db/AsciiCase.h"
#include "db/DatabaseError.h"
#include "db/PrintableText.h"

namespace quorvane::db::sql {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    out.reserve(s_.size() / 3 + 4);
    for (;;) {
      SkipBlanksAndComments();
      Token t;
      t.begin = pos_;
      t.line = line_;
      // Position is taken after skipping but before consuming, so the token's line and column name
      // its first byte.
      t.column = Column();
      if (pos_ >= s_.size()) {
        t.kind = TokenKind::End;
        t.end = pos_;
        out.push_back(std::move(t));
        return out;
      }
      const char c = s_[pos_];
      // A '#' opens a name only before an identifier character, so "#t" is one Identifier; a lone
      // '#' reaches the operator branch and throws, since '#' is not in kOne.
      if (IsIdentStart(c) || (c == '#' && pos_ + 1 < s_.size() && IsIdentPart(s_[pos_ + 1]))) {
        const std::size_t start = pos_++;
        while (pos_ < s_.size() && IsIdentPart(s_[pos_])) ++pos_;
        t.kind = TokenKind::Identifier;
        t.text = std::string(s_.substr(start, pos_ - start));
      } else if (c == '"' || c == '[') {
        t.kind = TokenKind::QuotedIdentifier;
        // Brackets take no doubling, so the first ']' always ends a bracketed name.
        t.text = c == '"' ? Quoted('"', true, "quoted name", t) : Quoted(']', false, "quoted name", t);
      } else if (c == '\'') {
        t.kind = TokenKind::String;
        t.text = Quoted('\'', true, "text literal", t);
      } else if (IsDigit(c) || (c == '.' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
        Number(t);
      } else {
        t.kind = TokenKind::Operator;
        // Two-character operators are tried first so that "<=" is not split into "<" and "="; "=="
        // is stored as "=".
        static constexpr std::string_view kTwo[] = {"<>", "!=", "<=", ">=", "||", "=="};
        bool two = false;
        for (auto op : kTwo)
          if (s_.substr(pos_, 2) == op) {
            t.text = std::string(op == "==" ? "=" : op);
            pos_ += 2;
            two = true;
            break;
          }
        if (!two) {
          static constexpr std::string_view kOne = "=<>+-*/%(),;.";
          if (kOne.find(c) == std::string_view::npos)
            throw DatabaseError(
                fmt::format("syntax error at line {}, column {}: unexpected character '{}'", t.line,
                            t.column, PrintableText(std::string_view(&s_[pos_], 1))));
          t.text = std::string(1, c);
          ++pos_;
        }
      }
      t.end = pos_;
      out.push_back(std::move(t));
    }
  }

 private:
  // Counts bytes, so each byte of a multi-byte character advances the column.
  int Column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

  // Only Advance updates line_; the direct ++pos_ steps elsewhere never pass over a '\n'.
  void Advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      lineStart_ = pos_ + 1;
    }
    ++pos_;
  }

  void SkipBlanksAndComments() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        Advance();
      } else if ((c == '/' && At(1) == '/') || (c == '-' && At(1) == '-')) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && At(1) == '*') {
        const int line = line_, column = Column();
        pos_ += 2;
        while (pos_ < s_.size() && !(s_[pos_] == '*' && At(1) == '/')) Advance();
        if (pos_ >= s_.size())
          throw DatabaseError(fmt::format(
              "syntax error at line {}, column {}: comment not closed", line, column));
        pos_ += 2;
      } else {
        return;
      }
    }
  }

  // Returns '\0' past the end, which matches none of the characters this class looks ahead for.
  char At(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  // The text between the quote at pos_ and CLOSE, a doubled CLOSE standing for itself
  // when DOUBLES ("name", 'text'; not [name]). WHAT names it in the error when the
  // quote is never closed.
  std::string Quoted(char close, bool doubles, const char* what, const Token& t) {
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= s_.size())
        throw DatabaseError(
            fmt::format("syntax error at line {}, column {}: {} not closed", t.line, t.column, what));
      if (s_[pos_] == close) {
        if (doubles && At(1) == close) {
          out += close;
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      out += s_[pos_];
      // Advance keeps line counts right for strings and names spanning several lines.
      Advance();
    }
  }

  void Number(Token& t) {
    const std::size_t start = pos_;
    bool real = false;
    // "12abc" yields Integer "12" then Identifier "abc"; "1e" stays Integer "1" because an
    // exponent needs a digit.
    pos_ = NumberEnd(s_, start, real);
    t.kind = real ? TokenKind::Real : TokenKind::Integer;
    t.text = std::string(s_.substr(start, pos_ - start));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  int line_ = 1;
};

}  // namespace

bool Token::IsWord(std::string_view word) const {
  // Quoted names never match, so a keyword written as "select" in quotes stays a name.
  return kind == TokenKind::Identifier && AsciiEqualIgnoringCase(text, word);
}

std::vector<Token> Tokenize(std::string_view source) { return Scanner(source).Run(); }

std::string ShapeKey(const std::vector<Token>& tokens) {
  std::string key;
  key.reserve(tokens.empty() ? 0 : tokens.back().end + tokens.size() * 2);
  for (const Token& t : tokens) {
    switch (t.kind) {
      // Literal values become a marker and class letter; names and operators keep their exact
      // text, so keyword case still affects the key.
      case TokenKind::String: key += "\x01S"; break;
      case TokenKind::Integer: key += "\x01I"; break;
      case TokenKind::Real: key += "\x01R"; break;
      case TokenKind::QuotedIdentifier: key += '"'; key += t.text; key += '"'; break;
      case TokenKind::End: break;
      default: key += t.text; break;
    }
    // The separator keeps neighbours apart: tokens "a","b" give a different key from the single
    // token "ab".
    key += '\x02';
  }
  return key;
}

}  // namespace quorvane::db::sql
