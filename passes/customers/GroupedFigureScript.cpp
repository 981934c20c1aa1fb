#include "passes/customers/GroupedFigureScript.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "db/AsciiCase.h"
#include "db/DatabaseError.h"
#include "db/sql/Ast.h"
#include "db/sql/Parser.h"
#include "passes/customers/OpenOrderScripts.h"

namespace quorvane {

using namespace db::sql;

struct GroupedFigureScript::Tree {
  Script script;
  Select* select = nullptr;
  // The range's bounds in the tree; Text() writes the codes into them.
  Expr* first = nullptr;
  Expr* last = nullptr;
};

namespace {

bool IsVariable(const Expr& e, std::string_view variable) {
  return e.kind == ExprKind::Column && e.qualifier.empty() && db::AsciiEqualIgnoringCase(e.name, variable);
}

bool Mentions(const Expr* e, std::string_view variable);

bool Mentions(const Select* s, std::string_view variable) {
  if (!s) return false;
  for (const auto& core : s->cores) {
    for (const auto& item : core.items)
      if (Mentions(item.expr.get(), variable)) return true;
    for (const auto& from : core.from)
      if (Mentions(from.derived.get(), variable) || Mentions(from.on.get(), variable)) return true;
    if (Mentions(core.where.get(), variable) || Mentions(core.having.get(), variable)) return true;
    for (const auto& g : core.groupBy)
      if (Mentions(g.get(), variable)) return true;
  }
  for (const auto& o : s->orderBy)
    if (Mentions(o.expr.get(), variable)) return true;
  return false;
}

bool Mentions(const Expr* e, std::string_view variable) {
  if (!e) return false;
  if (IsVariable(*e, variable)) return true;
  for (const auto& a : e->args)
    if (Mentions(a.get(), variable)) return true;
  return Mentions(e->operand.get(), variable) || Mentions(e->elseExpr.get(), variable) ||
         Mentions(e->select.get(), variable);
}

// An aggregate that is null over no rows, so that a code without rows (no group) has
// the value the script gives it.
bool NullOverNoRows(const Expr& e) {
  return e.kind == ExprKind::Function && !e.star && !e.distinct && e.args.size() == 1 &&
         (e.text == "SUM" || e.text == "MIN" || e.text == "MAX" || e.text == "AVG");
}

bool HoldsAggregateOrSubquery(const Expr* e) {
  if (!e) return false;
  if (e->select || (e->kind == ExprKind::Function && (NullOverNoRows(*e) || e->text == "COUNT"))) return true;
  for (const auto& a : e->args)
    if (HoldsAggregateOrSubquery(a.get())) return true;
  return HoldsAggregateOrSubquery(e->operand.get()) || HoldsAggregateOrSubquery(e->elseExpr.get());
}

// An item of the select list: casts around one such aggregate of a row expression.
bool GroupableItem(const Expr& e) {
  if (e.kind == ExprKind::Cast && e.args.size() == 1) return GroupableItem(*e.args[0]);
  return NullOverNoRows(e) && !HoldsAggregateOrSubquery(e.args[0].get());
}

ExprPtr ColumnLike(const Expr& column) {
  auto e = std::make_unique<Expr>();
  e->kind = ExprKind::Column;
  e->qualifier = column.qualifier;
  e->name = column.name;
  return e;
}

ExprPtr Binary(std::string op, ExprPtr a, ExprPtr b) {
  auto e = std::make_unique<Expr>();
  e->kind = ExprKind::Binary;
  e->op = std::move(op);
  e->height = 1 + std::max(a->height, b->height);
  e->args.push_back(std::move(a));
  e->args.push_back(std::move(b));
  return e;
}

ExprPtr IntegerLiteral() {
  auto e = std::make_unique<Expr>();
  e->kind = ExprKind::Literal;
  e->literal = LiteralKind::Integer;
  e->text = "0";
  return e;
}

// The expression TEXT, parsed alone.
ExprPtr ParsedExpression(const std::string& text) {
  Script script = ParseScript("select " + text);
  return std::move(script.statements.at(0)->select->cores.at(0).items.at(0).expr);
}

// Makes every division in E (inner ones first) divide by null instead of by zero, and
// adds each divisor's text (as rewritten) to DIVISORS.
void NullForZeroDivisors(ExprPtr& e, std::vector<std::string>& divisors) {
  if (!e) return;
  for (auto& a : e->args) NullForZeroDivisors(a, divisors);
  NullForZeroDivisors(e->operand, divisors);
  NullForZeroDivisors(e->elseExpr, divisors);
  if (e->kind != ExprKind::Binary || e->op != "/") return;
  const std::string divisor = "(" + ToDialect(*e->args[1]) + ")";
  e->args[1] = ParsedExpression("iif(" + divisor + " = 0, null, " + divisor + ")");
  divisors.push_back(divisor);
}

// The "<key> = <variable>" among the top-level ANDs of WHERE (either way round), or
// null when there is none.
ExprPtr* SelectionEquality(ExprPtr& where, std::string_view variable) {
  Expr& e = *where;
  if (e.kind == ExprKind::Binary && e.op == "AND") {
    for (auto& side : e.args)
      if (ExprPtr* found = SelectionEquality(side, variable)) return found;
    return nullptr;
  }
  if (e.kind != ExprKind::Binary || e.op != "=") return nullptr;
  const bool left = IsVariable(*e.args[1], variable) && e.args[0]->kind == ExprKind::Column;
  const bool right = IsVariable(*e.args[0], variable) && e.args[1]->kind == ExprKind::Column;
  return left != right ? &where : nullptr;
}

}  // namespace

GroupedFigureScript::GroupedFigureScript(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {}
GroupedFigureScript::GroupedFigureScript(GroupedFigureScript&&) noexcept = default;
GroupedFigureScript& GroupedFigureScript::operator=(GroupedFigureScript&&) noexcept = default;
GroupedFigureScript::~GroupedFigureScript() = default;

std::optional<GroupedFigureScript> GroupedFigureScript::From(const std::vector<std::string>& lines) {
  if (lines.size() <= kSelectionLineIndex) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += i == kSelectionLineIndex ? SelectionLine(0) : lines[i];
    text += '\n';
  }
  auto tree = std::make_unique<Tree>();
  try {
    tree->script = ParseScript(text);
  } catch (const db::DatabaseError&) {
    return std::nullopt;
  }
  auto& statements = tree->script.statements;
  if (statements.size() != 3) return std::nullopt;
  const Stmt& declare = *statements[0];
  const Stmt& selection = *statements[1];
  if (declare.kind != StmtKind::Declare || declare.columnDefs.size() != 1 || selection.kind != StmtKind::Assign)
    return std::nullopt;
  const std::string variable = declare.columnDefs[0].name;
  if (!db::AsciiEqualIgnoringCase(selection.table, variable)) return std::nullopt;

  Stmt* figure = statements[2].get();
  if (figure->kind == StmtKind::Try) {
    if (figure->body.size() != 1 || !figure->handler.empty()) return std::nullopt;
    figure = figure->body[0].get();
  }
  if (figure->kind != StmtKind::Select || !figure->select) return std::nullopt;
  Select& select = *figure->select;
  if (select.cores.size() != 1 || !select.orderBy.empty()) return std::nullopt;
  SelectCore& core = select.cores[0];
  if (core.distinct || core.top >= 0 || !core.into.empty() || core.from.size() != 1 || core.from[0].derived ||
      !core.groupBy.empty() || core.having || !core.where || core.items.empty())
    return std::nullopt;
  for (const auto& item : core.items)
    if (item.star || !item.expr || !GroupableItem(*item.expr) || Mentions(item.expr.get(), variable))
      return std::nullopt;

  ExprPtr* equality = SelectionEquality(core.where, variable);
  if (!equality) return std::nullopt;
  Expr& eq = **equality;
  const Expr& key = IsVariable(*eq.args[1], variable) ? *eq.args[0] : *eq.args[1];
  ExprPtr keyColumn = ColumnLike(key);
  // Nothing else may depend on the customer: with the equality set aside, the
  // variable must not appear anywhere.
  const ExprPtr setAside = std::move(*equality);
  if (Mentions(&select, variable)) return std::nullopt;

  ExprPtr first = IntegerLiteral();
  ExprPtr last = IntegerLiteral();
  tree->first = first.get();
  tree->last = last.get();
  *equality = Binary("AND", Binary(">=", ColumnLike(*keyColumn), std::move(first)),
                     Binary("<=", ColumnLike(*keyColumn), std::move(last)));
  // A division by zero would fail the statement for every customer: the groups count
  // the rows that divide by zero instead, and divide them by null meanwhile.
  std::vector<std::string> divisors;
  for (auto& item : core.items) NullForZeroDivisors(item.expr, divisors);
  std::string anyZero;
  for (const auto& d : divisors) anyZero += (anyZero.empty() ? "" : " or ") + d + " = 0";
  SelectItem zeros;
  zeros.expr = ParsedExpression(divisors.empty() ? "0" : "sum(iif(" + anyZero + ", 1, 0))");
  zeros.alias = kZeroDivisorsColumn;
  core.items.push_back(std::move(zeros));
  SelectItem code;
  code.expr = ColumnLike(*keyColumn);
  code.alias = kCodeColumn;
  core.items.push_back(std::move(code));
  core.groupBy.push_back(ColumnLike(*keyColumn));
  tree->select = &select;

  GroupedFigureScript grouped(std::move(tree));
  grouped.table_ = core.from[0].name;
  grouped.keyColumn_ = keyColumn->name;
  return grouped;
}

std::string GroupedFigureScript::Text(std::int64_t first, std::int64_t last) const {
  // The tree stays this script's; only the two bounds change from call to call.
  tree_->first->text = std::to_string(first);
  tree_->last->text = std::to_string(last);
  return ToDialect(*tree_->select);
}

}  // namespace quorvane
