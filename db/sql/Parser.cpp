/*
 * Turns the token list from the lexer into a Script of statement trees by recursive descent, one
 * method per grammar rule, with the expression rules ordered from OR down to Primary so that each
 * level binds tighter than the one above. A single Parser walks the tokens with a cursor (pos_),
 * and Fail throws DatabaseError at the token under it, so the first syntax error ends the parse.
 * Nesting is bounded two ways that share state: Nest counts open levels of recursion in depth_,
 * while Sized and SelectStatement compute tree heights through tallest_ and selectHeight_. Literal
 * tokens are numbered up front so that each literal node records its ordinal in slot, and the
 * positions of integer tokens that belong to a type name are gathered in structural_.
 */
#include "db/sql/Parser.h"

#include <fmt/format.h>

#include "db/AsciiCase.h"
#include "db/DatabaseError.h"

namespace quorvane::db::sql {
namespace {

// Words that end an expression or a table reference and so cannot be bare aliases.
bool IsReserved(const Token& t) {
  // Only unquoted identifiers are checked, so a quoted name such as "Order" is never reserved;
  // IsWord compares each word to the token text.
  static constexpr std::string_view kWords[] = {
      "SELECT", "FROM", "WHERE", "GROUP", "ORDER", "HAVING", "INNER", "LEFT", "RIGHT", "FULL",
      "OUTER", "CROSS", "JOIN", "ON", "AND", "OR", "NOT", "INTO", "VALUES", "SET", "UNION",
      "EXCEPT", "INTERSECT", "AS", "CASE", "WHEN", "THEN", "ELSE", "END", "IS", "NULL", "IN",
      "BETWEEN", "LIKE", "CATCH", "TRY", "LIMIT", "ASC", "DESC", "BY", "DISTINCT", "EXISTS"};
  if (t.kind != TokenKind::Identifier) return false;
  for (auto w : kWords)
    if (t.IsWord(w)) return true;
  return false;
}

class Parser {
 public:
  // Gives each token for which IsLiteral holds its ordinal among those tokens (0, 1, 2, ... in
  // text order) and every other token -1; Primary copies it into a literal's slot.
  explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {
    ordinals_.resize(tokens.size(), -1);
    int n = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].IsLiteral()) ordinals_[i] = n++;
  }

  Script Run() {
    Script script;
    script.statements = Statements(/*inTry=*/false);
    if (Peek().kind != TokenKind::End) Fail("a statement");
    script.statementCount = number_;
    script.structuralTokens = std::move(structural_);
    return script;
  }

 private:
  // ---- token helpers
  const Token& Peek(std::size_t ahead = 0) const {
    // Past the end it returns the last token, so looking ahead never reads out of range however
    // far it looks.
    return t_[std::min(pos_ + ahead, t_.size() - 1)];
  }
  const Token& Next() {
    const Token& t = t_[pos_];
    // The cursor never moves past the last token, so once there, every further Peek and Next
    // returns it.
    if (pos_ + 1 < t_.size()) ++pos_;
    return t;
  }
  bool AcceptWord(std::string_view w) {
    if (Peek().IsWord(w)) {
      Next();
      return true;
    }
    return false;
  }
  bool AcceptOp(std::string_view op) {
    if (Peek().IsOperator(op)) {
      Next();
      return true;
    }
    return false;
  }
  void ExpectWord(std::string_view w) {
    if (!AcceptWord(w)) Fail(std::string(w));
  }
  void ExpectOp(std::string_view op) {
    if (!AcceptOp(op)) Fail("'" + std::string(op) + "'");
  }
  [[noreturn]] void Fail(const std::string& expected) const {
    const Token& t = Peek();
    // The text of the token under the cursor is quoted into the message, or "end of script" at
    // End.
    const std::string found = t.kind == TokenKind::End ? "end of script" : "'" + t.text + "'";
    throw DatabaseError(fmt::format("syntax error at line {}, column {}: expected {}, found {}",
                                    t.line, t.column, expected, found));
  }
  [[noreturn]] void TooDeep(const Token& at, const char* what = "expression") const {
    throw DatabaseError(fmt::format("{} nested too deeply at line {}, column {}", what, at.line, at.column));
  }
  // One level of nesting (a parenthesis, the operand of a sign or NOT, a subquery, a TRY
  // block) for as long as it lives; deeper than kMaxNesting is an error at the token
  // where it begins.
  class Nest {
   public:
    // The check comes before the increment, so the error names the token at which the level would
    // open, and the destructor undoes the increment even when parsing below throws.
    Nest(Parser& p, const char* what = "expression") : p_(p) {
      if (p_.depth_ >= kMaxNesting) p_.TooDeep(p_.Peek(), what);
      ++p_.depth_;
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };
  bool IsName(const Token& t) const {
    return t.kind == TokenKind::QuotedIdentifier || (t.kind == TokenKind::Identifier && !IsReserved(t));
  }
  std::string Name(const char* what) {
    if (!IsName(Peek())) Fail(what);
    return Next().text;
  }
  // The name after "qualifier.": any word, reserved or not ("R.Desc").
  std::string MemberName() {
    if (Peek().kind != TokenKind::Identifier && Peek().kind != TokenKind::QuotedIdentifier) Fail("a column name");
    return Next().text;
  }
  // An alias after a table or a select item: [AS] name.
  std::string OptionalAlias() {
    if (AcceptWord("AS")) return Name("an alias");
    if (IsName(Peek())) return Next().text;
    return {};
  }

  // ---- statements
  std::vector<StmtPtr> Statements(bool inTry) {
    std::vector<StmtPtr> out;
    for (;;) {
      // Empty statements such as ";;" are skipped.
      while (AcceptOp(";")) {
      }
      const Token& t = Peek();
      if (t.kind == TokenKind::End) break;
      // Inside a TRY, CATCH or END closes the current list and is left for Statement to consume.
      if (inTry && (t.IsWord("CATCH") || t.IsWord("END"))) break;
      out.push_back(Statement());
      // Statements must be separated: after one ends, only ";", End or, inside a TRY, CATCH or END
      // may follow.
      if (!Peek().IsOperator(";") && Peek().kind != TokenKind::End &&
          !(inTry && (Peek().IsWord("CATCH") || Peek().IsWord("END"))))
        Fail("';'");
    }
    return out;
  }

  StmtPtr Statement() {
    auto s = std::make_unique<Stmt>();
    // firstToken and endToken record the statement's token range, endToken being the position just
    // past its last token.
    s->firstToken = pos_;
    const Token& t = Peek();
    if (t.IsWord("TRY")) {
      // The level opens before TRY is consumed, so a block nested too deeply is reported at its
      // TRY token.
      Nest nest(*this, "TRY block");
      Next();
      s->kind = StmtKind::Try;
      s->body = Statements(true);
      ExpectWord("CATCH");
      // CATCH takes either a name or the word ALL.
      if (IsName(Peek())) s->catchName = Next().text;
      else ExpectWord("ALL");
      s->handler = Statements(true);
      ExpectWord("END");
      AcceptWord("TRY");
      s->endToken = pos_;
      return s;
    }
    // TRY blocks take no number; every other statement is numbered from 1 in parse order, and Run
    // stores the last number as statementCount.
    s->number = ++number_;
    if (t.IsWord("SELECT")) {
      s->kind = StmtKind::Select;
      s->select = SelectStatement(/*allowInto=*/true);
    } else if (t.IsWord("INSERT")) {
      Insert(*s);
    } else if (t.IsWord("UPDATE")) {
      Update(*s);
    } else if (t.IsWord("DELETE")) {
      Next();
      s->kind = StmtKind::Delete;
      AcceptWord("FROM");
      s->table = Name("a table name");
      // DELETE takes an alias without AS: any non-reserved name after the table.
      if (IsName(Peek())) s->alias = Next().text;
      if (AcceptWord("WHERE")) s->where = Expression();
    } else if (t.IsWord("CREATE")) {
      Next();
      ExpectWord("TABLE");
      s->kind = StmtKind::CreateTable;
      s->table = Name("a table name");
      ExpectOp("(");
      do {
        ColumnDef c;
        c.name = Name("a column name");
        c.type = TypeName();
        s->columnDefs.push_back(std::move(c));
      } while (AcceptOp(","));
      ExpectOp(")");
    } else if (t.IsWord("DROP")) {
      Next();
      ExpectWord("TABLE");
      s->kind = StmtKind::DropTable;
      // Two tokens of lookahead keep a table named If from being taken for IF EXISTS.
      if (Peek().IsWord("IF") && Peek(1).IsWord("EXISTS")) {
        Next();
        Next();
        s->ifExists = true;
      }
      s->table = Name("a table name");
    } else if (t.IsWord("DECLARE")) {
      Next();
      s->kind = StmtKind::Declare;
      do {
        ColumnDef c;
        c.name = Name("a variable name");
        c.type = TypeName();
        s->columnDefs.push_back(std::move(c));
      } while (AcceptOp(","));
    } else if (t.IsWord("SET") || (IsName(t) && Peek(1).IsOperator("="))) {
      s->kind = StmtKind::Assign;
      s->setKeyword = AcceptWord("SET");
      s->table = Name("a variable name");
      ExpectOp("=");
      s->value = Expression();
    } else {
      Fail("a statement");
    }
    s->endToken = pos_;
    return s;
  }

  std::string TypeName() {
    if (Peek().kind != TokenKind::Identifier) Fail("a type name");
    std::string type = Next().text;
    // A following PRECISION is appended after a space, giving "DOUBLE PRECISION".
    if (Peek().IsWord("PRECISION")) type += " " + Next().text;
    if (AcceptOp("(")) {
      type += "(";
      for (bool first = true;; first = false) {
        if (Peek().kind != TokenKind::Integer) Fail("a number");
        // Integers inside a type's parentheses are recorded as structural: "DECIMAL(10, 2)" yields
        // the text "DECIMAL(10,2)" and adds the positions of 10 and 2 to structural_.
        structural_.push_back(pos_);
        type += (first ? "" : ",") + Next().text;
        if (!AcceptOp(",")) break;
      }
      ExpectOp(")");
      type += ")";
    }
    return type;
  }

  void Insert(Stmt& s) {
    Next();
    s.kind = StmtKind::Insert;
    ExpectWord("INTO");
    s.table = Name("a table name");
    // "(" followed by SELECT opens a parenthesized query, not a column list, so "INSERT INTO t
    // (SELECT ...)" reaches the SELECT branch below.
    if (Peek().IsOperator("(") && !Peek(1).IsWord("SELECT")) {
      Next();
      do s.columns.push_back(Name("a column name"));
      while (AcceptOp(","));
      ExpectOp(")");
    }
    if (AcceptWord("VALUES")) {
      do {
        ExpectOp("(");
        std::vector<ExprPtr> row;
        do row.push_back(Expression());
        while (AcceptOp(","));
        ExpectOp(")");
        s.values.push_back(std::move(row));
      } while (AcceptOp(","));
    } else if (Peek().IsWord("SELECT") || Peek().IsOperator("(")) {
      // The query may be bare or wrapped in one pair of parentheses.
      bool paren = AcceptOp("(");
      s.select = SelectStatement();
      if (paren) ExpectOp(")");
    } else {
      Fail("VALUES or SELECT");
    }
  }

  void Update(Stmt& s) {
    Next();
    s.kind = StmtKind::Update;
    s.table = Name("a table name");
    if (IsName(Peek())) s.alias = Next().text;
    ExpectWord("SET");
    do {
      SetItem item;
      item.name = Name("a column name");
      if (AcceptOp(".")) {
        item.qualifier = item.name;
        item.name = MemberName();
      }
      ExpectOp("=");
      item.value = Expression();
      s.sets.push_back(std::move(item));
    } while (AcceptOp(","));
    if (AcceptWord("FROM")) s.from = TableList();
    if (AcceptWord("WHERE")) s.where = Expression();
  }

  // ---- SELECT
  std::unique_ptr<Select> SelectStatement(bool allowInto = false) {
    Nest nest(*this);
    const Token& at = Peek();
    // The enclosing query's tallest_ is saved and reset, so this query's height counts only what
    // lies inside it; the restore at the end folds its height back into the enclosing query.
    const int outer = tallest_;
    tallest_ = 0;
    auto sel = std::make_unique<Select>();
    sel->cores.push_back(Core(allowInto));
    for (;;) {
      std::string op;
      if (AcceptWord("UNION")) op = AcceptWord("ALL") ? "UNION ALL" : "UNION";
      else if (AcceptWord("EXCEPT")) op = "EXCEPT";
      else if (AcceptWord("INTERSECT")) op = "INTERSECT";
      else break;
      sel->compounds.push_back(op);
      sel->cores.push_back(Core());
    }
    if (AcceptWord("ORDER")) {
      ExpectWord("BY");
      do {
        OrderItem item;
        item.expr = Expression();
        if (AcceptWord("DESC")) item.desc = true;
        else AcceptWord("ASC");
        sel->orderBy.push_back(std::move(item));
      } while (AcceptOp(","));
    }
    // A query is one level above its tallest expression or derived table.
    selectHeight_ = tallest_ + 1;
    if (selectHeight_ > kMaxNesting) TooDeep(at);
    tallest_ = std::max(outer, selectHeight_);
    return sel;
  }

  SelectCore Core(bool allowInto = false) {
    SelectCore c;
    ExpectWord("SELECT");
    if (AcceptWord("DISTINCT")) c.distinct = true;
    else AcceptWord("ALL");
    // TOP n limits the rows; a column named Top is still a column ("SELECT Top FROM ...").
    if (Peek().IsWord("TOP") && Peek(1).kind == TokenKind::Integer) {
      Next();
      // The count is the integer token's text converted by std::stoll.
      c.top = std::stoll(Next().text);
    }
    do {
      SelectItem item;
      if (AcceptOp("*")) {
        item.star = true;
      } else if (IsName(Peek()) && Peek(1).IsOperator(".") && Peek(2).IsOperator("*")) {
        item.star = true;
        item.starQualifier = Next().text;
        Next();
        Next();
      } else {
        item.expr = Expression();
        item.alias = OptionalAlias();
      }
      c.items.push_back(std::move(item));
    } while (AcceptOp(","));
    if (Peek().IsWord("INTO")) {
      // Only the statement's own (first) SELECT makes a table; anywhere else the INTO
      // would be dropped without a word.
      if (!allowInto) {
        const Token& t = Peek();
        throw DatabaseError(fmt::format(
            "syntax error at line {}, column {}: INTO is allowed only in the first SELECT of a statement, "
            "not in a subquery or after UNION",
            t.line, t.column));
      }
      Next();
      c.into = Name("a table name");
    }
    if (AcceptWord("FROM")) c.from = TableList();
    if (AcceptWord("WHERE")) c.where = Expression();
    if (AcceptWord("GROUP")) {
      ExpectWord("BY");
      do c.groupBy.push_back(Expression());
      while (AcceptOp(","));
    }
    if (AcceptWord("HAVING")) c.having = Expression();
    return c;
  }

  std::vector<TableRef> TableList() {
    std::vector<TableRef> out;
    // The first table has JoinKind::First; a comma adds a cross join that takes no ON.
    out.push_back(Table(JoinKind::First));
    for (;;) {
      JoinKind join;
      if (AcceptOp(",")) {
        out.push_back(Table(JoinKind::Cross));
        continue;
      }
      if (AcceptWord("INNER")) {
        ExpectWord("JOIN");
        join = JoinKind::Inner;
      } else if (AcceptWord("JOIN")) {
        join = JoinKind::Inner;
      } else if (AcceptWord("LEFT")) {
        AcceptWord("OUTER");
        ExpectWord("JOIN");
        join = JoinKind::Left;
      } else if (AcceptWord("CROSS")) {
        ExpectWord("JOIN");
        join = JoinKind::Cross;
      } else if (Peek().IsWord("RIGHT") || Peek().IsWord("FULL")) {
        Fail("INNER or LEFT OUTER JOIN (RIGHT and FULL joins are not supported)");
      } else {
        break;
      }
      TableRef t = Table(join);
      // Inner and left joins require an ON condition; cross joins never read one.
      if (join != JoinKind::Cross) {
        ExpectWord("ON");
        t.on = Expression();
      }
      out.push_back(std::move(t));
    }
    return out;
  }

  TableRef Table(JoinKind join) {
    TableRef t;
    t.join = join;
    // A parenthesis always opens a derived table, which must be a SELECT.
    if (AcceptOp("(")) {
      t.derived = SelectStatement();
      ExpectOp(")");
    } else {
      t.name = Name("a table name");
    }
    t.alias = OptionalAlias();
    return t;
  }

  // ---- expressions
  ExprPtr Make(ExprKind kind, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->line = at.line;
    e->column = at.column;
    return e;
  }

  ExprPtr Binary(std::string op, ExprPtr a, ExprPtr b, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Binary;
    // The node takes the left operand's line and column; AT, the operator token, is used only for
    // a nesting error.
    e->line = a->line;
    e->column = a->column;
    e->op = std::move(op);
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    // Every binary node goes through Sized, so a chain such as a + b + c, built as ((a + b) + c),
    // reaches height two above its leaves without any recursion.
    return Sized(std::move(e), at);
  }

  // E with its height set from its operands (and its subquery, just parsed); taller
  // than kMaxNesting is an error at AT. Chains such as a + b + c are built by loops,
  // not by recursion, so their height is counted here rather than by Nest.
  ExprPtr Sized(ExprPtr e, const Token& at) {
    int below = 0;
    // The height is one more than the tallest of the arguments, the CASE operand, the ELSE branch
    // and the subquery.
    for (const auto& a : e->args) below = std::max(below, a->height);
    if (e->operand) below = std::max(below, e->operand->height);
    if (e->elseExpr) below = std::max(below, e->elseExpr->height);
    if (e->select) below = std::max(below, selectHeight_);
    e->height = below + 1;
    if (e->height > kMaxNesting) TooDeep(at);
    // Recorded so that the enclosing SelectStatement can size its query from its tallest
    // expression.
    tallest_ = std::max(tallest_, e->height);
    return e;
  }

 public:
  ExprPtr Expression() {
    // Each call opens one nesting level, so parenthesized expressions, IN lists, function
    // arguments and CASE parts each count toward kMaxNesting.
    Nest nest(*this);
    return Or();
  }

 private:
  ExprPtr Or() {
    ExprPtr e = And();
    while (Peek().IsWord("OR")) {
      const Token& op = Next();
      e = Binary("OR", std::move(e), And(), op);
    }
    return e;
  }
  ExprPtr And() {
    ExprPtr e = Not();
    while (Peek().IsWord("AND")) {
      const Token& op = Next();
      e = Binary("AND", std::move(e), Not(), op);
    }
    return e;
  }
  ExprPtr Not() {
    // NOT EXISTS is left for Primary so that it becomes one Exists node instead of a NOT over
    // EXISTS.
    if (Peek().IsWord("NOT") && !Peek(1).IsWord("EXISTS")) {
      Nest nest(*this);
      const Token& t = Next();
      auto e = Make(ExprKind::Unary, t);
      e->op = "NOT";
      // Recursion lets NOT repeat ("NOT NOT x"), with each NOT opening a level.
      e->args.push_back(Not());
      return Sized(std::move(e), t);
    }
    return Comparison();
  }
  ExprPtr Comparison() {
    ExprPtr e = Additive();
    // The loop makes comparisons left-associative: "a = b = c" is read as "(a = b) = c".
    for (;;) {
      const Token& t = Peek();
      if (t.kind == TokenKind::Operator &&
          (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" ||
           t.text == "<=" || t.text == ">=")) {
        const Token& opToken = Next();
        // "!=" is stored as "<>", so later stages see only one spelling.
        std::string op = opToken.text == "!=" ? "<>" : opToken.text;
        e = Binary(op, std::move(e), Additive(), opToken);
        continue;
      }
      if (t.IsWord("IS")) {
        Next();
        auto n = Make(ExprKind::IsNull, t);
        n->negated = AcceptWord("NOT");
        ExpectWord("NULL");
        n->args.push_back(std::move(e));
        e = Sized(std::move(n), t);
        continue;
      }
      bool negated = false;
      // A NOT here applies only to the IN, BETWEEN or LIKE that follows it.
      if (t.IsWord("NOT") && (Peek(1).IsWord("IN") || Peek(1).IsWord("BETWEEN") || Peek(1).IsWord("LIKE"))) {
        Next();
        negated = true;
      }
      const Token& w = Peek();
      if (w.IsWord("IN")) {
        Next();
        auto n = Make(ExprKind::In, w);
        n->negated = negated;
        n->args.push_back(std::move(e));
        ExpectOp("(");
        // IN takes either a subquery or a list; the list items follow the tested value in args.
        if (Peek().IsWord("SELECT")) {
          n->select = SelectStatement();
        } else {
          do n->args.push_back(Expression());
          while (AcceptOp(","));
        }
        ExpectOp(")");
        e = Sized(std::move(n), w);
      } else if (w.IsWord("BETWEEN")) {
        Next();
        auto n = Make(ExprKind::Between, w);
        n->negated = negated;
        n->args.push_back(std::move(e));
        // Both bounds are parsed at the additive level, so the AND between them is read as the
        // separator, not as a logical AND.
        n->args.push_back(Additive());
        ExpectWord("AND");
        n->args.push_back(Additive());
        e = Sized(std::move(n), w);
      } else if (w.IsWord("LIKE")) {
        Next();
        auto n = Make(ExprKind::Like, w);
        n->negated = negated;
        n->args.push_back(std::move(e));
        n->args.push_back(Additive());
        e = Sized(std::move(n), w);
      } else {
        // A NOT consumed before IN, BETWEEN or LIKE cannot be left dangling.
        if (negated) Fail("IN, BETWEEN or LIKE");
        return e;
      }
    }
  }
  ExprPtr Additive() {
    ExprPtr e = Multiplicative();
    for (;;) {
      if (Peek().IsOperator("+") || Peek().IsOperator("-") || Peek().IsOperator("||")) {
        const Token& op = Next();
        e = Binary(op.text, std::move(e), Multiplicative(), op);
      } else {
        return e;
      }
    }
  }
  ExprPtr Multiplicative() {
    ExprPtr e = Unary();
    for (;;) {
      if (Peek().IsOperator("*") || Peek().IsOperator("/") || Peek().IsOperator("%")) {
        const Token& op = Next();
        e = Binary(op.text, std::move(e), Unary(), op);
      } else {
        return e;
      }
    }
  }
  ExprPtr Unary() {
    if (Peek().IsOperator("-") || Peek().IsOperator("+")) {
      Nest nest(*this);
      const Token& t = Next();
      auto e = Make(ExprKind::Unary, t);
      e->op = t.text;
      e->args.push_back(Unary());
      return Sized(std::move(e), t);
    }
    return Primary();
  }

  ExprPtr Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Integer:
      case TokenKind::Real:
      case TokenKind::String: {
        auto e = Make(ExprKind::Literal, t);
        e->literal = t.kind == TokenKind::Integer ? LiteralKind::Integer
                     : t.kind == TokenKind::Real  ? LiteralKind::Real
                                                  : LiteralKind::String;
        e->text = t.text;
        // The literal keeps the ordinal the constructor gave its token.
        e->slot = ordinals_[pos_];
        Next();
        return e;
      }
      case TokenKind::Operator:
        if (t.text == "(") {
          Next();
          if (Peek().IsWord("SELECT")) {
            auto e = Make(ExprKind::Subquery, t);
            e->select = SelectStatement();
            ExpectOp(")");
            return Sized(std::move(e), t);
          }
          // Grouping parentheses add no node of their own; their level is counted by the Nest in
          // Expression.
          ExprPtr e = Expression();
          ExpectOp(")");
          return e;
        }
        // Fail never returns, so control does not fall through into the next case.
        Fail("an expression");
      case TokenKind::End: Fail("an expression");
      case TokenKind::QuotedIdentifier:
      case TokenKind::Identifier: break;
    }
    if (t.kind == TokenKind::Identifier) {
      if (t.IsWord("NULL") || t.IsWord("TRUE") || t.IsWord("FALSE")) {
        auto e = Make(ExprKind::Literal, t);
        e->literal = t.IsWord("NULL") ? LiteralKind::Null
                     : t.IsWord("TRUE") ? LiteralKind::True
                                        : LiteralKind::False;
        Next();
        return e;
      }
      if (t.IsWord("CASE")) return Case();
      // CAST counts only when "(" follows, so a column named Cast still parses as a column.
      if (t.IsWord("CAST") && Peek(1).IsOperator("(")) {
        auto e = Make(ExprKind::Cast, Next());
        Next();
        e->args.push_back(Expression());
        ExpectWord("AS");
        e->text = TypeName();
        ExpectOp(")");
        return Sized(std::move(e), t);
      }
      // NOT reaches this point only when followed by EXISTS, because Not handles every other NOT.
      if (t.IsWord("EXISTS") || (t.IsWord("NOT") && Peek(1).IsWord("EXISTS"))) {
        auto e = Make(ExprKind::Exists, t);
        if (AcceptWord("NOT")) e->negated = true;
        Next();
        ExpectOp("(");
        e->select = SelectStatement();
        ExpectOp(")");
        return Sized(std::move(e), t);
      }
      // A name followed by "(" is a function call; reserved words are excluded except LEFT and
      // RIGHT, which name string functions.
      if (Peek(1).IsOperator("(") && (!IsReserved(t) || t.IsWord("LEFT") || t.IsWord("RIGHT"))) {
        auto e = Make(ExprKind::Function, Next());
        // The function name is stored in upper case, taken from the token just consumed.
        e->text = AsciiUpper(t_[pos_ - 1].text);
        Next();
        // An argument list may be "*", as in COUNT(*), or empty.
        if (AcceptOp("*")) {
          e->star = true;
        } else if (!Peek().IsOperator(")")) {
          if (AcceptWord("DISTINCT")) e->distinct = true;
          do e->args.push_back(Expression());
          while (AcceptOp(","));
        }
        ExpectOp(")");
        return Sized(std::move(e), t);
      }
    }
    if (!IsName(t)) Fail("an expression");
    auto e = Make(ExprKind::Column, t);
    e->name = Next().text;
    // "q.name" becomes a column with a qualifier; after the dot any word is accepted.
    if (AcceptOp(".")) {
      e->qualifier = e->name;
      e->name = MemberName();
    }
    return e;
  }

  ExprPtr Case() {
    const Token& t = Next();
    auto e = Make(ExprKind::Case, t);
    // Anything but WHEN right after CASE is taken as the operand of a simple CASE.
    if (!Peek().IsWord("WHEN")) e->operand = Expression();
    while (AcceptWord("WHEN")) {
      // args alternates conditions and results: args[0] is the first WHEN, args[1] its THEN.
      e->args.push_back(Expression());
      ExpectWord("THEN");
      e->args.push_back(Expression());
    }
    // At least one WHEN is required.
    if (e->args.empty()) Fail("WHEN");
    if (AcceptWord("ELSE")) e->elseExpr = Expression();
    ExpectWord("END");
    return Sized(std::move(e), t);
  }

  const std::vector<Token>& t_;
  // Per-token literal ordinals filled by the constructor, -1 for tokens that are not literals.
  std::vector<int> ordinals_;
  std::size_t pos_ = 0;
  // The number of the last statement numbered so far.
  int number_ = 0;
  int depth_ = 0;         // levels of nesting open at the current token (see Nest)
  int tallest_ = 0;       // the tallest expression or query finished in the query being parsed
  int selectHeight_ = 0;  // the height of the query parsed last
  // Token positions of integers that belong to a type name's arguments and are not values; Run
  // hands them to the script.
  std::vector<std::size_t> structural_;
};

}  // namespace

// A Parser is built per call and used once, since its cursor and counters are never reset.
Script ParseScript(const std::vector<Token>& tokens) { return Parser(tokens).Run(); }

Script ParseScript(std::string_view source) {
  // The tokens are kept in a local vector that outlives the parse, because the Parser holds a
  // reference to them.
  const std::vector<Token> tokens = Tokenize(source);
  return ParseScript(tokens);
}

}  // namespace quorvane::db::sql
