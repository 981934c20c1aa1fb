/*
 * Parses a filter text into a tree and writes it as a parameterised SQL condition. Tokenize turns
 * the text into tokens that always end with an End token. Parser builds FilterNode trees by
 * recursive descent, with or binding loosest, then and, then not and parentheses. SqlWriter walks
 * the tree, resolving each column through the caller's Resolver and binding each literal as a
 * numbered parameter in the dialect's form. FilterExpression owns the root, and each ToSql call
 * writes it afresh.
 */
#include "db/FilterExpression.h"

#include <cctype>
#include <charconv>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/Date.h"
#include "db/TrailingBlanks.h"

namespace quorvane::db {

// One operand of a comparison: a column or a literal.
struct FilterOperand {
  // Column operands use name; the literal kinds use value. A Number holds an int64 when written
  // without '.', 'e' or 'E', and a double otherwise.
  enum class Kind { Column, Null, Boolean, Number, Text } kind = Kind::Null;
  std::string name;  // the column's name as written
  Value value;       // the literal
};

struct FilterNode {
  enum class Kind { And, Or, Not, Compare } kind = Kind::Compare;
  std::unique_ptr<FilterNode> left, right;  // And, Or: both; Not: left
  std::string op;                           // Compare: "=", "<>", "<", "<=", ">", ">="
  FilterOperand a, b;                       // Compare
};

namespace {

// position is the byte offset of the token's first character. Names of quoted columns start with
// the byte 0x01, which no unquoted name can start with, so IsKeyword never matches them.
struct Token {
  enum class Kind { End, Name, Number, Text, Op, LParen, RParen } kind = Kind::End;
  std::string text;
  size_t position = 0;
};

// Every syntax error ends here. The message quotes the whole filter and counts positions from 1,
// so an error at offset 3 shows position 4.
[[noreturn]] void SyntaxError(std::string_view filter, size_t position, const std::string& what) {
  throw DatabaseError("filter syntax error at position " + std::to_string(position + 1) + ": " + what +
                      " in \"" + std::string(filter) + "\"");
}

// A digit, or "." or "-" followed by one ("-" only where an operand may start: the
// language has no subtraction).
bool StartsNumber(std::string_view s, size_t i) {
  auto digitAt = [&](size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
  if (digitAt(i)) return true;
  if (s[i] == '.') return digitAt(i + 1);
  // '-5' and '-.5' start numbers. A lone '-' or '-x' does not, and reaches the
  // unexpected-character error.
  if (s[i] == '-') return digitAt(i + 1) || (i + 1 < s.size() && s[i + 1] == '.' && digitAt(i + 2));
  return false;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    Token t;
    t.position = i;
    if (std::isalpha(c) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      t.kind = Token::Kind::Name;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '"' || c == '[') {
      // A quoted column name, for names with blanks or that clash with a keyword.
      const char close = c == '"' ? '"' : ']';
      // The name runs to the first closing character and has no escape, so a quoted name cannot
      // contain its own closing quote.
      const size_t j = s.find(close, i + 1);
      if (j == std::string_view::npos) SyntaxError(s, i, "unterminated column name");
      t.kind = Token::Kind::Name;
      t.text = std::string(s.substr(i + 1, j - i - 1));
      t.position = i;  // a quoted name is never a keyword: mark it with the quote below
      t.text.insert(t.text.begin(), '\x01');
      i = j + 1;
    } else if (StartsNumber(s, i)) {
      size_t j = i;
      if (s[j] == '-') ++j;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      // An exponent counts only when a digit follows the 'e' or its sign. In '2e' the number ends
      // before the 'e', which then starts a Name token.
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
          j = k;
          while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        }
      }
      t.kind = Token::Kind::Number;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '\'') {
      std::string text;
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) SyntaxError(s, i, "unterminated text");
        // Two quotes in a row stand for one quote, so 'it''s' reads it's. A single quote ends the
        // literal, and i moves past it.
        if (s[j] == '\'') {
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            text += '\'';
            j += 2;
            continue;
          }
          break;
        }
        text += s[j++];
      }
      t.kind = Token::Kind::Text;
      t.text = std::move(text);
      i = j + 1;
    } else if (c == '(') {
      t.kind = Token::Kind::LParen;
      ++i;
    } else if (c == ')') {
      t.kind = Token::Kind::RParen;
      ++i;
    } else if (c == '=' || c == '<' || c == '>' || c == '!') {
      const std::string_view two = s.substr(i, 2);
      size_t used = 1;
      std::string op(1, static_cast<char>(c));
      // Later code sees only =, <>, <, <=, > and >=: '!=' becomes '<>', and '==' becomes '='. An
      // '=<' is read as '=' followed by '<', which then fails as a missing operand.
      if (two == "<>" || two == "!=") {
        op = "<>";
        used = 2;
      } else if (two == "<=" || two == ">=") {
        op = std::string(two);
        used = 2;
      } else if (two == "==") {
        op = "=";
        used = 2;
      } else if (c == '!') {
        SyntaxError(s, i, "unexpected '!'");
      }
      t.kind = Token::Kind::Op;
      t.text = op;
      i += used;
    } else {
      SyntaxError(s, i, std::string("unexpected character '") + static_cast<char>(c) + "'");
    }
    out.push_back(std::move(t));
  }
  // The End token sits at the text's length, so errors at the end point one past the last
  // character.
  Token end;
  end.position = s.size();
  out.push_back(end);
  return out;
}

bool IsKeyword(const Token& t, std::string_view word) {
  return t.kind == Token::Kind::Name && NamesEqual(t.text, word);
}

// 'a=1 or b=2 and not c=3' parses as a=1 or (b=2 and (not c=3)). Take is only ever called on
// non-End tokens, so pos_ never passes the End token.
class Parser {
 public:
  Parser(std::string_view text) : text_(text), tokens_(Tokenize(text)) {}

  std::unique_ptr<FilterNode> ParseAll() {
    auto node = ParseOr();
    if (Peek().kind != Token::Kind::End) SyntaxError(text_, Peek().position, "unexpected '" + Shown(Peek()) + "'");
    return node;
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  const Token& Take() { return tokens_[pos_++]; }

  static std::string Shown(const Token& t) {
    if (!t.text.empty() && t.text[0] == '\x01') return t.text.substr(1);
    if (t.kind == Token::Kind::LParen) return "(";
    if (t.kind == Token::Kind::RParen) return ")";
    return t.text;
  }

  std::unique_ptr<FilterNode> Binary(FilterNode::Kind kind, std::unique_ptr<FilterNode> l,
                                     std::unique_ptr<FilterNode> r) {
    auto n = std::make_unique<FilterNode>();
    n->kind = kind;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  std::unique_ptr<FilterNode> ParseOr() {
    auto node = ParseAnd();
    // The loop makes or left-associative: 'a=1 or b=2 or c=3' becomes Or(Or(a=1, b=2), c=3).
    while (IsKeyword(Peek(), "or")) {
      Take();
      node = Binary(FilterNode::Kind::Or, std::move(node), ParseAnd());
    }
    return node;
  }

  std::unique_ptr<FilterNode> ParseAnd() {
    auto node = ParseNot();
    while (IsKeyword(Peek(), "and")) {
      Take();
      node = Binary(FilterNode::Kind::And, std::move(node), ParseNot());
    }
    return node;
  }

  std::unique_ptr<FilterNode> ParseNot() {
    // not takes only the next not, parenthesis or comparison, so 'not a=1 and b=2' means (not a=1)
    // and b=2.
    if (IsKeyword(Peek(), "not")) {
      Take();
      auto n = std::make_unique<FilterNode>();
      n->kind = FilterNode::Kind::Not;
      n->left = ParseNot();
      return n;
    }
    if (Peek().kind == Token::Kind::LParen) {
      Take();
      auto inner = ParseOr();
      if (Peek().kind != Token::Kind::RParen) SyntaxError(text_, Peek().position, "')' expected");
      Take();
      return inner;
    }
    return ParseComparison();
  }

  std::unique_ptr<FilterNode> ParseComparison() {
    auto n = std::make_unique<FilterNode>();
    n->kind = FilterNode::Kind::Compare;
    n->a = ParseOperand();
    if (Peek().kind != Token::Kind::Op) SyntaxError(text_, Peek().position, "comparison operator expected");
    n->op = Take().text;
    n->b = ParseOperand();
    return n;
  }

  FilterOperand ParseOperand() {
    const Token& t = Peek();
    FilterOperand o;
    if (t.kind == Token::Kind::Op) SyntaxError(text_, t.position, "operand expected");
    // Keywords apply only to unquoted names, so a quoted "null" or [and] is a column.
    if (t.kind == Token::Kind::Name && !t.text.empty() && t.text[0] != '\x01') {
      if (IsKeyword(t, "null")) {
        Take();
        o.kind = FilterOperand::Kind::Null;
        return o;
      }
      if (IsKeyword(t, "true") || IsKeyword(t, "false")) {
        o.kind = FilterOperand::Kind::Boolean;
        o.value = Value(IsKeyword(t, "true"));
        Take();
        return o;
      }
      // Here 'a = and' is reported as a missing operand instead of naming a column 'and'.
      if (IsKeyword(t, "and") || IsKeyword(t, "or") || IsKeyword(t, "not"))
        SyntaxError(text_, t.position, "operand expected before '" + t.text + "'");
    }
    if (t.kind == Token::Kind::Name) {
      o.kind = FilterOperand::Kind::Column;
      o.name = t.text[0] == '\x01' ? t.text.substr(1) : t.text;
      Take();
      return o;
    }
    if (t.kind == Token::Kind::Number) {
      const std::string& s = t.text;
      o.kind = FilterOperand::Kind::Number;
      // A value outside the range of int64, such as 99999999999999999999, fails as a bad number
      // and is not rounded.
      if (s.find_first_of(".eE") == std::string::npos) {
        std::int64_t i = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
        if (ec != std::errc() || end != s.data() + s.size()) SyntaxError(text_, t.position, "bad number " + s);
        o.value = Value(i);
      } else {
        double d = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // '1.2.3' reads as 1.2 and stops short of the end, so the end check rejects it.
        if (ec != std::errc() || end != s.data() + s.size()) SyntaxError(text_, t.position, "bad number " + s);
        o.value = Value(d);
      }
      Take();
      return o;
    }
    if (t.kind == Token::Kind::Text) {
      o.kind = FilterOperand::Kind::Text;
      o.value = Value(t.text);
      Take();
      return o;
    }
    SyntaxError(text_, t.position, t.kind == Token::Kind::End ? "operand expected at the end" : "operand expected");
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

// Turns the tree into SQL, checking each column and fitting literals to the column
// they are compared with.
class SqlWriter {
 public:
  SqlWriter(const FilterExpression::Resolver& resolve, int first, const Dialect& dialect)
      : resolve_(resolve), next_(first), dialect_(dialect) {}

  std::string Write(const FilterNode& n) {
    switch (n.kind) {
      case FilterNode::Kind::And: return "(" + Write(*n.left) + " AND " + Write(*n.right) + ")";
      case FilterNode::Kind::Or: return "(" + Write(*n.left) + " OR " + Write(*n.right) + ")";
      case FilterNode::Kind::Not: return "(NOT " + Write(*n.left) + ")";
      case FilterNode::Kind::Compare: return Compare(n);
    }
    return dialect_.falseSql;
  }

  std::vector<Value> parameters;

 private:
  // Columns are resolved before the null checks, so 'nosuch = null' still fails as an unknown
  // column.
  std::optional<FilterExpression::Column> ColumnOf(const FilterOperand& o) {
    if (o.kind != FilterOperand::Kind::Column) return std::nullopt;
    auto c = resolve_(o.name);
    if (!c) throw DatabaseError("filter: column '" + o.name + "' not found");
    return c;
  }

  std::string Operand(const FilterOperand& o, const std::optional<FilterExpression::Column>& self,
                      const std::optional<FilterExpression::Column>& other) {
    // A column side adds no parameter; it is its SQL wrapped by the dialect's text rule for its
    // type.
    if (self) return dialect_.TextRule(self->sql, self->type);
    Value v = o.value;
    // Only a text literal facing a date column is converted. Any other literal is bound exactly as
    // parsed.
    if (other && o.kind == FilterOperand::Kind::Text && other->type.kind == ColumnKind::Date) {
      // A date column compares with its stored ISO text; accept 'mm/dd/yyyy' too.
      const auto d = ParseDate(o.value.Text());
      if (!d) throw DatabaseError("filter: '" + o.value.Text() + "' is not a valid date");
      v = Value(d->ToIso());
    }
    // Each literal takes the next number. With first = 3, '1 < 2' binds 1 as parameter 3 and 2 as
    // parameter 4.
    parameters.push_back(std::move(v));
    const std::string parameter = dialect_.Parameter(next_++);
    // A parameter facing a column gets that column's text rule when the dialect asks for it, so
    // both sides are treated alike. A literal facing a literal stays bare.
    if (other && dialect_.textRuleOnBothSides) return dialect_.TextRule(parameter, other->type);
    return parameter;
  }

  std::string Compare(const FilterNode& n) {
    const auto ca = ColumnOf(n.a);
    const auto cb = ColumnOf(n.b);
    const bool aNull = n.a.kind == FilterOperand::Kind::Null;
    const bool bNull = n.b.kind == FilterOperand::Kind::Null;
    // A null literal never becomes a parameter. 'x <> null' writes x's side followed by IS NOT
    // NULL, and null against null becomes the dialect's constant true or false.
    if (aNull || bNull) {
      if (n.op != "=" && n.op != "<>")
        throw DatabaseError("filter: null can only be compared with = or <>");
      if (aNull && bNull) return n.op == "=" ? dialect_.trueSql : dialect_.falseSql;
      const std::string side = aNull ? Operand(n.b, cb, ca) : Operand(n.a, ca, cb);
      return "(" + side + (n.op == "=" ? " IS NULL)" : " IS NOT NULL)");
    }
    // Separate statements sequence a before b, so the left literal of a comparison gets the lower
    // number.
    const std::string a = Operand(n.a, ca, cb);
    const std::string b = Operand(n.b, cb, ca);
    // Equality treats null as a value, so "x <> true" keeps a null x.
    if (n.op == "=") return "(" + a + dialect_.isSame + b + ")";
    if (n.op == "<>") return "(" + a + dialect_.isDifferent + b + ")";
    // op can only be <, <=, > or >= here, the remaining forms the tokenizer produces, so it is
    // copied into the SQL as is.
    return "(" + a + " " + n.op + " " + b + ")";
  }

  const FilterExpression::Resolver& resolve_;
  int next_;
  const Dialect& dialect_;
};

}  // namespace

// These are defined here, where FilterNode is complete, because unique_ptr needs the full type to
// destroy the tree.
FilterExpression::FilterExpression(std::unique_ptr<FilterNode> root) : root_(std::move(root)) {}
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;
FilterExpression::~FilterExpression() = default;

FilterExpression FilterExpression::Parse(std::string_view text) {
  Parser p(text);
  return FilterExpression(p.ParseAll());
}

// A new SqlWriter per call makes numbering start at firstParameter and the parameter list start
// empty each time.
FilterExpression::Sql FilterExpression::ToSql(const Resolver& resolve, int firstParameter,
                                              const Dialect& dialect) const {
  SqlWriter w(resolve, firstParameter, dialect);
  Sql out;
  out.text = w.Write(*root_);
  out.parameters = std::move(w.parameters);
  return out;
}

}  // namespace quorvane::db
