/*
 * Binds the names of a parsed statement to catalogue tables, columns, output aliases and script
 * variables, and gives each expression node its kind. Resolve dispatches on the statement kind;
 * queries go through SelectOutputs and CoreOutputs, which build a Scope of Bindings per query core
 * from its FROM list and then resolve WHERE, the select items, GROUP BY, HAVING and ORDER BY in
 * that order. Scopes chain through parent pointers, so a subquery sees the tables of the queries
 * around it. Findings are written into the expression nodes, and each table loaded is added to
 * Resolution::tables once, folded.
 */
#include "db/sql/Resolver.h"

#include <fmt/format.h>

#include "db/Catalog.h"
#include "db/DatabaseError.h"

namespace quorvane::db::sql {
namespace {

// Logical counts as integral, so a logical combined with an integer gives Integer both here and in
// CommonKind.
bool IsIntegral(ColumnKind k) { return k == ColumnKind::Integer || k == ColumnKind::Logical; }
// Money counts as a number, so it takes part in the number rules of Binary, ROUND and CommonKind.
bool IsNumber(ColumnKind k) {
  return k == ColumnKind::Integer || k == ColumnKind::Logical || k == ColumnKind::Float ||
         k == ColumnKind::Money;
}
bool IsText(ColumnKind k) { return k == ColumnKind::Text || k == ColumnKind::Memo; }

// Width matters only for text kinds here; every other caller leaves it 0.
ColumnType Kind(ColumnKind k, int width = 0) { return ColumnType{k, width}; }

// One FROM entry as a scope sees it: the name it is qualified by, its stored name, and its columns
// in order.
struct Binding {
  std::string alias;  // the name columns are qualified with (alias, else the table name)
  std::string table;  // stored table name, empty for a derived table
  std::vector<NamedType> columns;
  // The first column whose name matches by NamesEqual, or null when there is none.
  const NamedType* Find(const std::string& column) const {
    for (const auto& c : columns)
      if (NamesEqual(c.name, column)) return &c;
    return nullptr;
  }
};

// The tables of one query core; parent leads to the enclosing query and is null at the outermost
// one.
struct Scope {
  std::vector<Binding> bindings;
  const Scope* parent = nullptr;
  // Points at a local vector of CoreOutputs and is set only after the select items are resolved,
  // so it is valid only during that call.
  const std::vector<NamedType>* outputs = nullptr;  // output aliases usable here
};

class Resolver {
 public:
  Resolver(Catalog& catalog, const VariableKinds& vars, Resolution& out)
      : catalog_(catalog), vars_(vars), out_(out) {}

  // Throws when the catalogue has no such table. The name is recorded in out_.tables, folded, only
  // the first time it is loaded, so a table joined twice is listed once.
  TableShape LoadTable(const std::string& name) {
    const TableInfo* info = catalog_.FindTable(name);
    if (!info) throw DatabaseError("no such table: " + name);
    TableShape shape;
    shape.name = info->name;
    shape.temporary = info->temporary;
    // Keyed only for a stored table with no addRowIdentity; a temporary table is never keyed.
    shape.keyed = !info->temporary && info->addRowIdentity.empty();
    shape.columns.reserve(info->columns.size());
    for (const auto& c : info->columns) shape.columns.push_back({c.name, c.type, c.bytewiseText, c.leadsIndexColumns});
    const std::string folded = FoldName(name);
    bool seen = false;
    for (const auto& t : out_.tables) seen = seen || t == folded;
    if (!seen) out_.tables.push_back(folded);
    return shape;
  }

  // A derived table is resolved against OUTER only, so it cannot see the other entries of its own
  // FROM list; errors inside it are raised before the missing-alias check.
  Binding BindTable(TableRef& t, const Scope* outer) {
    Binding b;
    if (t.derived) {
      b.columns = SelectOutputs(*t.derived, outer);
      if (t.alias.empty()) throw DatabaseError("a derived table needs an alias");
      b.alias = t.alias;
      return b;
    }
    TableShape shape = LoadTable(t.name);
    b.table = shape.name;
    b.alias = t.alias.empty() ? t.name : t.alias;
    // The stored spelling from here on: a backend whose names are case-sensitive
    // (PostgreSQL's quoted names) must be given the table as the catalogue has it.
    if (t.alias.empty()) t.alias = t.name;
    // The alias was set to the written name first, so qualified references spelled as in the
    // script still match after the name becomes the stored spelling.
    t.name = shape.name;
    b.columns = std::move(shape.columns);
    return b;
  }

  // Binds the FROM list into SCOPE and resolves its ON conditions.
  void BindFrom(std::vector<TableRef>& from, Scope& scope) {
    // Every table is bound before any ON is resolved, so an ON condition may name a table that
    // comes later in the list.
    for (auto& t : from) scope.bindings.push_back(BindTable(t, scope.parent));
    for (auto& t : from)
      if (t.on) Expr(*t.on, scope);
  }

  // Each core of a UNION is resolved on its own; only the first core's outputs are returned, and
  // the later ones are checked for their column count only, not their kinds.
  std::vector<NamedType> SelectOutputs(Select& sel, const Scope* outer) {
    std::vector<NamedType> first;
    for (std::size_t i = 0; i < sel.cores.size(); ++i) {
      // ORDER BY goes to the first core only, so it resolves against that core's tables and output
      // aliases.
      std::vector<NamedType> outs = CoreOutputs(sel.cores[i], outer, i == 0 ? &sel.orderBy : nullptr);
      if (i == 0) {
        first = std::move(outs);
      } else if (outs.size() != first.size()) {
        throw DatabaseError("the queries of a UNION have different numbers of columns");
      }
    }
    return first;
  }

  std::vector<NamedType> CoreOutputs(SelectCore& c, const Scope* outer, std::vector<OrderItem>* orderBy) {
    Scope scope;
    scope.parent = outer;
    BindFrom(c.from, scope);
    if (c.where) Expr(*c.where, scope);
    std::vector<NamedType> outs;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      SelectItem& it = c.items[i];
      // A star becomes one resolved column expression per column, tables in binding order; a
      // qualifier keeps only the binding whose alias matches it.
      if (it.star) {
        it.expansion.clear();
        // An unqualified star counts as found even with an empty FROM list and then expands to
        // nothing.
        bool found = it.starQualifier.empty();
        for (const Binding& b : scope.bindings) {
          if (!it.starQualifier.empty() && !NamesEqual(b.alias, it.starQualifier)) continue;
          found = true;
          for (const auto& col : b.columns) {
            auto e = std::make_unique<sql::Expr>();
            e->kind = ExprKind::Column;
            e->name = col.name;
            e->qualifier = b.alias;
            e->ref = RefKind::Column;
            e->refTable = b.alias;
            e->refColumn = col.name;
            e->type = col.type;
            outs.push_back({col.name, col.type});
            it.expansion.push_back(std::move(e));
          }
        }
        if (!found) throw DatabaseError("no such table: " + it.starQualifier);
        continue;
      }
      Expr(*it.expr, scope);
      // The output name is the alias, else the column's stored name, else the written name of an
      // output-alias or variable reference, else EXPR_ and the 1-based item position, counting
      // star items: an unaliased a+1 as third item is EXPR_3.
      std::string name = it.alias;
      if (name.empty() && it.expr->kind == ExprKind::Column)
        name = it.expr->ref == RefKind::Column ? it.expr->refColumn : it.expr->name;
      if (name.empty()) name = fmt::format("EXPR_{}", i + 1);
      outs.push_back({name, it.expr->type});
    }
    // Output aliases are visible from here on: GROUP BY, HAVING and ORDER BY may use them, WHERE
    // may not, and a table column of the same name still takes precedence.
    scope.outputs = &outs;
    for (auto& g : c.groupBy) Expr(*g, scope);
    if (c.having) Expr(*c.having, scope);
    if (orderBy)
      for (auto& o : *orderBy) Expr(*o.expr, scope);
    return outs;
  }

  // ---- expressions
  void Expr(sql::Expr& e, const Scope& scope) {
    switch (e.kind) {
      case ExprKind::Literal:
        switch (e.literal) {
          case LiteralKind::Integer: e.type = Kind(ColumnKind::Integer); break;
          case LiteralKind::Real: e.type = Kind(ColumnKind::Float); break;
          // A string literal's width is the length of its text: three characters give Text width
          // 3.
          case LiteralKind::String: e.type = Kind(ColumnKind::Text, static_cast<int>(e.text.size())); break;
          // Unknown lets CommonKind pass over a null literal.
          case LiteralKind::Null: e.type = Kind(ColumnKind::Unknown); break;
          case LiteralKind::True:
          case LiteralKind::False: e.type = Kind(ColumnKind::Logical); break;
        }
        return;
      case ExprKind::Column: Column(e, scope); return;
      case ExprKind::Unary:
        Expr(*e.args[0], scope);
        e.type = e.op == "NOT" ? Kind(ColumnKind::Logical) : e.args[0]->type;
        // Any unary operator other than NOT keeps its operand's kind, except that a logical
        // operand gives Integer: minus TRUE is Integer.
        if (e.type.kind == ColumnKind::Logical && e.op != "NOT") e.type = Kind(ColumnKind::Integer);
        return;
      case ExprKind::Binary: Binary(e, scope); return;
      case ExprKind::Function: Function(e, scope); return;
      case ExprKind::Cast:
        Expr(*e.args[0], scope);
        // The operand is resolved before the type name is checked, so its errors are raised first.
        e.type = TypeFromName(e.text);
        if (e.type.kind == ColumnKind::Unknown) throw DatabaseError("unknown type in CAST: " + e.text);
        return;
      case ExprKind::Case: {
        if (e.operand) Expr(*e.operand, scope);
        std::vector<const sql::Expr*> results;
        // The arguments alternate condition and result, so the odd positions are the results: WHEN
        // a THEN b WHEN c THEN d gives args a, b, c, d and results b and d, plus ELSE.
        for (std::size_t i = 0; i < e.args.size(); ++i) {
          Expr(*e.args[i], scope);
          if (i % 2 == 1) results.push_back(e.args[i].get());
        }
        if (e.elseExpr) {
          Expr(*e.elseExpr, scope);
          results.push_back(e.elseExpr.get());
        }
        e.type = CommonKind(results);
        return;
      }
      case ExprKind::IsNull:
      case ExprKind::Between:
      case ExprKind::Like:
        for (auto& a : e.args) Expr(*a, scope);
        e.type = Kind(ColumnKind::Logical);
        return;
      case ExprKind::In:
        for (auto& a : e.args) Expr(*a, scope);
        // The subquery is resolved with this scope as its parent and its outputs are dropped; its
        // column count is not checked.
        if (e.select) SelectOutputs(*e.select, &scope);
        e.type = Kind(ColumnKind::Logical);
        return;
      case ExprKind::Subquery: {
        std::vector<NamedType> outs = SelectOutputs(*e.select, &scope);
        if (outs.size() != 1) throw DatabaseError("a subquery used as a value must return one column");
        e.type = outs[0].type;
        return;
      }
      case ExprKind::Exists:
        SelectOutputs(*e.select, &scope);
        e.type = Kind(ColumnKind::Logical);
        return;
    }
  }

  // A qualified name is looked up scope by scope outward, in each scope by alias first and then by
  // stored table name; the first scope with such a table decides.
  void Column(sql::Expr& e, const Scope& scope) {
    if (!e.qualifier.empty()) {
      for (const Scope* s = &scope; s; s = s->parent) {
        const Binding* hit = nullptr;
        for (const Binding& b : s->bindings)
          if (NamesEqual(b.alias, e.qualifier)) { hit = &b; break; }
        if (!hit)  // a table referred to by its name although it has an alias
          for (const Binding& b : s->bindings)
            if (!b.table.empty() && NamesEqual(b.table, e.qualifier)) { hit = &b; break; }
        if (!hit) continue;
        const NamedType* col = hit->Find(e.name);
        // A column missing from the matched table throws here rather than looking in enclosing
        // scopes.
        if (!col) throw DatabaseError("column not found: " + e.qualifier + "." + e.name);
        SetColumn(e, *hit, *col);
        return;
      }
      throw DatabaseError("table or alias not found: " + e.qualifier + " (in " + e.qualifier + "." + e.name + ")");
    }
    // Unqualified: in each scope the bindings in FROM order, first one having the column wins,
    // then that scope's output aliases, then the parent scope.
    for (const Scope* s = &scope; s; s = s->parent) {
      for (const Binding& b : s->bindings)
        if (const NamedType* col = b.Find(e.name)) {
          SetColumn(e, b, *col);
          return;
        }
      if (s->outputs)
        for (const auto& o : *s->outputs)
          if (NamesEqual(o.name, e.name)) {
            e.ref = RefKind::OutputAlias;
            e.refColumn = o.name;
            e.type = o.type;
            return;
          }
    }
    // A variable is tried only after every scope, so a column or output alias of the same name
    // hides it.
    if (auto it = vars_.find(FoldName(e.name)); it != vars_.end()) {
      e.ref = RefKind::Variable;
      e.refColumn = it->first;
      e.type = it->second;
      return;
    }
    throw DatabaseError("column not found: " + e.name);
  }

  // refTable is the binding's alias, not its stored name, so printing qualifies the column the way
  // the query names the table.
  static void SetColumn(sql::Expr& e, const Binding& b, const NamedType& col) {
    e.ref = RefKind::Column;
    e.refTable = b.alias;
    e.refColumn = col.name;
    e.type = col.type;
    e.bytewiseText = col.bytewiseText;
    e.leadsIndexColumns = col.leadsIndexColumns;
  }

  // Both operands are resolved first; the order of the tests decides. date minus date gives
  // Integer, date plus 3 and 3 plus date give Date, but 3 minus date reaches the last branch and
  // gives Float.
  void Binary(sql::Expr& e, const Scope& scope) {
    Expr(*e.args[0], scope);
    Expr(*e.args[1], scope);
    const ColumnKind a = e.args[0]->type.kind, b = e.args[1]->type.kind;
    const std::string& op = e.op;
    // Only a text literal, not a text column, counts as a date when subtracted with a date.
    const bool aLit = e.args[0]->kind == ExprKind::Literal, bLit = e.args[1]->kind == ExprKind::Literal;
    if (op == "AND" || op == "OR" || op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" ||
        op == ">=") {
      e.type = Kind(ColumnKind::Logical);
    } else if (op == "||") {
      e.type = Kind(ColumnKind::Text);
    } else if (op == "+" && IsText(a) && IsText(b)) {
      e.type = Kind(ColumnKind::Text);  // text + text joins the texts
    } else if (op == "-" && ((a == ColumnKind::Date && (b == ColumnKind::Date || (bLit && IsText(b)))) ||
                             (b == ColumnKind::Date && aLit && IsText(a)))) {
      e.type = Kind(ColumnKind::Integer);  // whole days between two dates
    } else if ((op == "+" || op == "-") && a == ColumnKind::Date && IsNumber(b)) {
      e.type = Kind(ColumnKind::Date);
    } else if (op == "+" && b == ColumnKind::Date && IsNumber(a)) {
      e.type = Kind(ColumnKind::Date);
    } else if (op == "/") {
      e.type = Kind(ColumnKind::Float);
    } else if (op == "%") {
      e.type = Kind(ColumnKind::Integer);
    } else {
      // The remaining operators give Integer only when both sides are integral: Integer times
      // Logical is Integer, Integer plus Money and text plus Integer are Float.
      e.type = IsIntegral(a) && IsIntegral(b) ? Kind(ColumnKind::Integer) : Kind(ColumnKind::Float);
    }
  }

  // Every argument is resolved before the arity is checked; the name is compared exactly as e.text
  // holds it, and any other name throws.
  void Function(sql::Expr& e, const Scope& scope) {
    for (auto& a : e.args) Expr(*a, scope);
    const std::string& f = e.text;
    // Both bounds are inclusive.
    auto need = [&](std::size_t lo, std::size_t hi) {
      if (e.args.size() < lo || e.args.size() > hi)
        throw DatabaseError(fmt::format("wrong number of arguments to {}", f));
    };
    auto argKind = [&](std::size_t i) { return e.args[i]->type; };
    if (f == "IIF") {
      need(3, 3);
      e.type = CommonKind({e.args[1].get(), e.args[2].get()});
    } else if (f == "COUNT") {
      // COUNT(*) skips the arity check.
      if (!e.star) need(1, 1);
      e.type = Kind(ColumnKind::Integer);
    } else if (f == "SUM") {
      need(1, 1);
      const ColumnKind k = argKind(0).kind;
      // Integral sums give Integer, Money stays Money, every other kind, text included, gives
      // Float.
      e.type = IsIntegral(k) ? Kind(ColumnKind::Integer)
               : k == ColumnKind::Money ? Kind(ColumnKind::Money)
                                        : Kind(ColumnKind::Float);
    } else if (f == "AVG") {
      need(1, 1);
      e.type = Kind(ColumnKind::Float);
    } else if (f == "MAX" || f == "MIN") {
      need(1, 1);
      e.type = argKind(0);
    } else if (f == "ROUND" || f == "ABS") {
      // ROUND takes one or two arguments, ABS exactly one; a logical argument gives Integer and
      // any non-number gives Float.
      need(1, f == "ROUND" ? 2 : 1);
      e.type = argKind(0).kind == ColumnKind::Logical ? Kind(ColumnKind::Integer) : argKind(0);
      if (!IsNumber(e.type.kind)) e.type = Kind(ColumnKind::Float);
    } else if (f == "UPPER" || f == "LOWER" || f == "TRIM" || f == "LTRIM" || f == "RTRIM") {
      need(1, 1);
      e.type = IsText(argKind(0).kind) ? argKind(0) : Kind(ColumnKind::Text);
    } else if (f == "LEFT" || f == "RIGHT") {
      need(2, 2);
      // The result carries the first argument's width whatever its kind, since the result can be
      // no wider.
      e.type = Kind(ColumnKind::Text, argKind(0).width);
    } else if (f == "SUBSTRING" || f == "SUBSTR") {
      need(2, 3);
      e.type = Kind(ColumnKind::Text, argKind(0).width);
    } else if (f == "LENGTH" || f == "LEN" || f == "CHAR_LENGTH") {
      need(1, 1);
      e.type = Kind(ColumnKind::Integer);
    } else if (f == "COALESCE" || f == "IFNULL" || f == "ISNULL") {
      // All arguments, not only the first, decide the kind through CommonKind.
      need(2, 64);
      std::vector<const sql::Expr*> all;
      for (auto& a : e.args) all.push_back(a.get());
      e.type = CommonKind(all);
    } else if (f == "CONCAT") {
      need(1, 64);
      e.type = Kind(ColumnKind::Text);
    } else {
      throw DatabaseError("unknown function: " + f);
    }
  }

  Catalog& catalog_;
  const VariableKinds& vars_;
  Resolution& out_;
};

}  // namespace

const NamedType* TableShape::Find(const std::string& column) const {
  for (const auto& c : columns)
    if (NamesEqual(c.name, column)) return &c;
  return nullptr;
}

// The name is passed through FoldName and loses an SQL_ prefix before the dialect's aliases are
// tried, so SQL_BIT reads as BIT and gives Logical; any other name goes to ParseDeclaredType.
ColumnType TypeFromName(const std::string& typeName) {
  std::string name = FoldName(typeName);
  if (name.rfind("SQL_", 0) == 0) name = name.substr(4);
  if (name == "CHAR" || name == "VARCHAR" || name == "WCHAR" || name == "STRING") return {ColumnKind::Text, 0};
  // NUMERIC with or without a precision is Float of width 0; the precision is dropped.
  if (name == "NUMERIC" || name.rfind("NUMERIC(", 0) == 0) return {ColumnKind::Float, 0};
  if (name == "BIT") return {ColumnKind::Logical, 0};
  if (name == "TIMESTAMP") return {ColumnKind::Text, 0};
  return ParseDeclaredType(name);
}

ColumnType CommonKind(const std::vector<const Expr*>& exprs) {
  // Columns and computed values decide; literals adapt to them (IIF(c, I."Balance", 0) is
  // money). A null literal never decides.
  ColumnType fixed{ColumnKind::Unknown, 0};
  bool haveFixed = false, mixed = false, realLiteral = false;
  ColumnType literal{ColumnKind::Unknown, 0};
  for (const Expr* e : exprs) {
    if (e->kind == ExprKind::Literal) {
      if (e->literal == LiteralKind::Null) continue;
      if (e->literal == LiteralKind::Real) realLiteral = true;
      // The first non-null literal sets the literal kind; a later Real literal replaces it only
      // when it is Integer.
      if (literal.kind == ColumnKind::Unknown || (literal.kind == ColumnKind::Integer && e->literal == LiteralKind::Real))
        literal = e->type;
      continue;
    }
    if (!haveFixed) {
      fixed = e->type;
      haveFixed = true;
    } else if (fixed.kind != e->type.kind) {
      const ColumnKind a = fixed.kind, b = e->type.kind;
      if (IsIntegral(a) && IsIntegral(b)) fixed = {ColumnKind::Integer, 0};
      else if (IsNumber(a) && IsNumber(b))
        fixed = ((a == ColumnKind::Money && IsIntegral(b)) || (b == ColumnKind::Money && IsIntegral(a)))
                    ? ColumnType{ColumnKind::Money, 0}
                    : ColumnType{ColumnKind::Float, 0};
      else if (IsTextualKind(a) && IsTextualKind(b)) fixed = {ColumnKind::Text, 0};
      else mixed = true;
    } else if (fixed.width != e->type.width) {
      // Same kind but different widths keeps the widest.
      fixed.width = std::max(fixed.width, e->type.width);
    }
  }
  // A mixed set is Unknown whatever came after it.
  if (mixed) return {ColumnKind::Unknown, 0};
  if (!haveFixed) return literal;
  // A real literal widens an integral result: IIF(c, an Integer column, 0.5) is Float.
  if (realLiteral && IsIntegral(fixed.kind)) return {ColumnKind::Float, 0};
  // A logical column with an integer literal gives Integer: IIF(c, a Logical column, 2) is
  // Integer.
  if (fixed.kind == ColumnKind::Logical && literal.kind == ColumnKind::Integer) return {ColumnKind::Integer, 0};
  return fixed;
}

// Resolves one statement; a Try statement resolves nothing here.
Resolution Resolve(Stmt& stmt, Catalog& catalog, const VariableKinds& variables) {
  Resolution out;
  Resolver r(catalog, variables, out);
  // An empty scope, for INSERT values and assignments, where only script variables can be named.
  Scope none;
  switch (stmt.kind) {
    case StmtKind::Select:
      out.outputs = r.SelectOutputs(*stmt.select, nullptr);
      // The INTO table is recorded without a catalogue lookup, since it need not exist yet.
      if (!stmt.select->cores[0].into.empty()) out.tables.push_back(FoldName(stmt.select->cores[0].into));
      break;
    case StmtKind::Insert: {
      out.target = r.LoadTable(stmt.table);
      // Without a column list every column is given, in table order.
      if (stmt.columns.empty()) {
        for (const auto& c : out.target.columns) out.insertColumns.push_back(c.name);
      } else {
        for (const auto& c : stmt.columns) {
          const NamedType* col = out.target.Find(c);
          if (!col) throw DatabaseError("column not found: " + stmt.table + "." + c);
          // The stored spelling is kept, whatever case the statement wrote.
          out.insertColumns.push_back(col->name);
        }
      }
      std::size_t count = 0;
      if (stmt.select) {
        out.outputs = r.SelectOutputs(*stmt.select, nullptr);
        count = out.outputs.size();
        if (count != out.insertColumns.size())
          throw DatabaseError(fmt::format("INSERT into {} gives {} values for {} columns", stmt.table, count,
                                          out.insertColumns.size()));
      }
      for (auto& row : stmt.values) {
        if (row.size() != out.insertColumns.size())
          throw DatabaseError(fmt::format("INSERT into {} gives {} values for {} columns", stmt.table,
                                          row.size(), out.insertColumns.size()));
        // Each row must have exactly one value per insert column, checked before any of its values
        // is resolved.
        for (auto& v : row) r.Expr(*v, none);
      }
      break;
    }
    case StmtKind::Update: {
      Scope scope;
      if (!stmt.from.empty()) {
        // The target counts as one of the FROM tables only when the UPDATE itself has no alias;
        // the first non-derived entry whose alias, else name, matches is taken.
        for (std::size_t i = 0; i < stmt.from.size(); ++i) {
          const TableRef& t = stmt.from[i];
          if (t.derived) continue;
          const std::string& ref = t.alias.empty() ? t.name : t.alias;
          if (NamesEqual(ref, stmt.table) && stmt.alias.empty()) {
            out.targetInFrom = static_cast<int>(i);
            break;
          }
        }
      }
      if (out.targetInFrom >= 0) {
        const TableRef& t = stmt.from[static_cast<std::size_t>(out.targetInFrom)];
        out.target = r.LoadTable(t.name);
        out.targetAlias = t.alias.empty() ? t.name : t.alias;
        // The target is bound through BindFrom like any other FROM entry, so it is not bound
        // twice.
        r.BindFrom(stmt.from, scope);
      } else {
        out.target = r.LoadTable(stmt.table);
        out.targetAlias = stmt.alias.empty() ? stmt.table : stmt.alias;
        // Otherwise the target gets a binding of its own ahead of the FROM tables, so its columns
        // win for unqualified names.
        Binding b;
        b.alias = out.targetAlias;
        b.table = out.target.name;
        b.columns = out.target.columns;
        scope.bindings.push_back(std::move(b));
        if (!stmt.from.empty()) r.BindFrom(stmt.from, scope);
      }
      for (auto& s : stmt.sets) {
        // A SET qualifier may name the target by its alias or its stored name; any other table
        // throws.
        if (!s.qualifier.empty() && !NamesEqual(s.qualifier, out.targetAlias) &&
            !NamesEqual(s.qualifier, out.target.name))
          throw DatabaseError("SET names a column of another table than the one updated: " + s.qualifier + "." +
                              s.name);
        if (!out.target.Find(s.name)) throw DatabaseError("column not found: " + out.target.name + "." + s.name);
        // The value is resolved in the whole scope, so it may use the FROM tables.
        r.Expr(*s.value, scope);
      }
      if (stmt.where) r.Expr(*stmt.where, scope);
      break;
    }
    case StmtKind::Delete: {
      out.target = r.LoadTable(stmt.table);
      out.targetAlias = stmt.alias.empty() ? stmt.table : stmt.alias;
      Scope scope;
      Binding b;
      b.alias = out.targetAlias;
      b.table = out.target.name;
      b.columns = out.target.columns;
      scope.bindings.push_back(std::move(b));
      if (stmt.where) r.Expr(*stmt.where, scope);
      break;
    }
    case StmtKind::Assign:
      r.Expr(*stmt.value, none);
      break;
    // Only the name is recorded; the table need not exist in the catalogue.
    case StmtKind::CreateTable:
    case StmtKind::DropTable:
      out.tables.push_back(FoldName(stmt.table));
      break;
    case StmtKind::Declare:
    case StmtKind::Try:
      break;
  }
  return out;
}

}  // namespace quorvane::db::sql
