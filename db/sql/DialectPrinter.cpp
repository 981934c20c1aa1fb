// DialectPrinter: prints resolved dialect statements as one backend's SQL.
//
// The statements, the stated orders, the text rule and the kinds of stored values are
// composed here, once for every backend; the words each backend spells its own way
// come from its PrinterSpelling (PrinterSpelling.h). Every rule of the dialect is
// mapped explicitly: "/" is real division that fails on zero, ROUND and the integer
// and money casts round halves away from zero, date literals become ISO dates, date
// minus date is whole days, LIKE is case-sensitive, IIF is a CASE, values stored into
// integer and money columns are rounded, SUM and AVG are exact, and wherever the
// dialect leaves "one of several rows" or the order of stored rows open, an order is
// stated (see "stated orders" below). Text follows the product's rule
// (db/TrailingBlanks.h): text comparisons, IN, BETWEEN, CASE, grouping, DISTINCT,
// compounds, ordering and MIN/MAX compare by the spelling's text rule; LEN, LEFT,
// RIGHT, SUBSTRING, LIKE and concatenation see stored values without trailing blanks
// (a literal written in the script keeps its blanks there: ' ' between two names is
// the author's blank); text stored into a text column loses its trailing blanks.
// Identifiers are always quoted and columns always qualified, so nothing can be
// mistaken for a literal or another table's column.
#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sql/PrinterSpelling.h"
#include "db/sql/Translation.h"
#include "db/sql/ValueConversion.h"

namespace quorvane::db::sql {
namespace {

bool IsIntegral(ColumnKind k) { return k == ColumnKind::Integer || k == ColumnKind::Logical; }
bool IsTextKind(ColumnKind k) { return k == ColumnKind::Text || k == ColumnKind::Memo; }
bool IsStringLiteral(const Expr& e) { return e.kind == ExprKind::Literal && e.literal == LiteralKind::String; }

// True when comparing A with B compares texts: one is text and the other is text or of
// no known kind (a null, a variable without a kind). A text compared with a number
// compares numbers, and the collation would only keep the number's index from serving.
bool ComparesText(const Expr& a, const Expr& b) {
  auto open = [](const Expr& e) { return FollowsTextRule(e.type.kind) || e.type.kind == ColumnKind::Unknown; };
  return (FollowsTextRule(a.type.kind) || FollowsTextRule(b.type.kind)) && open(a) && open(b);
}

// The POSITION-th (1-based) result expression of C; null when there is none.
const Expr* ItemExpr(const SelectCore& c, long position) {
  long n = 0;
  for (const SelectItem& it : c.items) {
    if (!it.star) {
      if (++n == position) return it.expr.get();
      continue;
    }
    for (const auto& e : it.expansion)
      if (++n == position) return e.get();
  }
  return nullptr;
}

// The kind of the POSITION-th (1-based) result column of C; Unknown when there is none.
ColumnType ItemType(const SelectCore& c, long position) {
  const Expr* item = ItemExpr(c, position);
  return item ? item->type : ColumnType{};
}

class DialectPrinter final : public BackendPrinter {
 public:
  DialectPrinter(const PrinterSpelling& spelling, std::function<WriteCapture*()> capture)
      : sp_(spelling), capture_(std::move(capture)) {}

  std::string LikePattern(std::string_view pattern) const override { return sp_.LikePattern(pattern); }
  std::string TempTable(const std::string& name) const override { return sp_.TempTable(QuoteName(name)); }
  std::string LookupIndex(const std::string& table, const std::string& column) const override {
    return sp_.CreateTempIndex(QuoteName(table + "__" + column), QuoteName(table), QuoteName(column));
  }

  Translation Print(const Stmt& stmt, Resolution resolution) override {
    Translation t;
    res_ = &resolution;
    tr_ = &t;
    summedTerms_ = 0;
    switch (stmt.kind) {
      case StmtKind::Select: SelectStatement(stmt); break;
      case StmtKind::Insert: Insert(stmt); break;
      case StmtKind::Update: Update(stmt); break;
      case StmtKind::Delete: Delete(stmt); break;
      case StmtKind::CreateTable: Create(stmt); break;
      case StmtKind::DropTable: Drop(stmt); break;
      case StmtKind::Assign: Assign(stmt); break;
      case StmtKind::Declare:
      case StmtKind::Try: break;
    }
    t.resolution = std::move(resolution);
    return t;
  }

 private:
  // ---- statements
  BackendStatement& Begin() {
    tr_->statements.emplace_back();
    params_ = &tr_->statements.back().params;
    return tr_->statements.back();
  }

  void SelectStatement(const Stmt& stmt) {
    const Select& sel = *stmt.select;
    const std::string& into = sel.cores[0].into;
    tr_->outputs = res_->outputs;
    if (into.empty()) {
      BackendStatement& b = Begin();
      b.sql = SelectText(sel, nullptr);
      tr_->returnsRows = true;
      return;
    }
    // SELECT ... INTO t: a new table whose columns take the kinds of the expressions.
    tr_->writes = tr_->changesSchema = true;
    tr_->schemaTable = into;
    BackendStatement& create = Begin();
    create.sql = std::string(IsTempName(into) ? "CREATE TEMP TABLE " : "CREATE TABLE ") + QuoteName(into) + " (";
    std::vector<ColumnType> kinds;
    for (std::size_t i = 0; i < res_->outputs.size(); ++i) {
      const NamedType& o = res_->outputs[i];
      ColumnType type = o.type;
      if (type.kind == ColumnKind::Text && type.width <= 0) type.width = 255;
      create.sql += (i ? ", " : "") + QuoteName(o.name);
      const std::string decl = sp_.ColumnDeclaration(type, "");
      if (!decl.empty()) create.sql += " " + decl;
      kinds.push_back(type);
    }
    create.sql += ")";
    std::vector<std::pair<std::string, std::string>> structure;
    for (std::size_t i = 0; i < res_->outputs.size(); ++i)
      structure.emplace_back(res_->outputs[i].name, DeclaredTypeName(kinds[i]));
    tr_->createdStructure = TableStructure(into, structure);
    BackendStatement& insert = Begin();
    insert.sql = "INSERT INTO " + TableName(into) + " (";
    for (std::size_t i = 0; i < res_->outputs.size(); ++i) insert.sql += (i ? ", " : "") + QuoteName(res_->outputs[i].name);
    insert.sql += ") " + SelectText(sel, &kinds) + StoredRowOrder(sel, kinds.size());
  }

  void Insert(const Stmt& stmt) {
    tr_->writes = true;
    BackendStatement& b = Begin();
    std::string sql = "INSERT INTO " + TableName(res_->target.name) + " (";
    std::vector<ColumnType> kinds;
    for (std::size_t i = 0; i < res_->insertColumns.size(); ++i) {
      sql += (i ? ", " : "") + QuoteName(res_->insertColumns[i]);
      kinds.push_back(res_->target.Find(res_->insertColumns[i])->type);
    }
    sql += ") ";
    if (stmt.select) {
      sql += SelectText(*stmt.select, &kinds) + StoredRowOrder(*stmt.select, kinds.size());
    } else {
      sql += "VALUES ";
      for (std::size_t r = 0; r < stmt.values.size(); ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < stmt.values[r].size(); ++i)
          sql += (i ? ", " : "") + Store(*stmt.values[r][i], kinds[i]);
        sql += ")";
      }
    }
    if (WriteCapture* capture = Capture()) sql += capture->Insert(res_->target.name);
    b.sql = std::move(sql);
  }

  // The capture of the write being printed (WriteCapture.h), when there is one and its
  // target is a stored table; null otherwise.
  WriteCapture* Capture() const {
    if (!capture_ || IsTempName(res_->target.name)) return nullptr;
    return capture_();
  }

  // The clauses that make the UPDATE STMT of the target named ALIAS return what it changes.
  std::optional<UpdateCapture> CaptureUpdate(const Stmt& stmt, const std::string& alias) const {
    WriteCapture* capture = Capture();
    if (!capture) return std::nullopt;
    std::vector<std::string> columns;
    for (const SetItem& set : stmt.sets) columns.push_back(res_->target.Find(set.name)->name);
    return capture->Update(res_->target.name, alias, columns);
  }

  std::string SetList(const Stmt& stmt, const std::string& valuePrefix) {
    std::string sql;
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
      const NamedType* col = res_->target.Find(stmt.sets[i].name);
      sql += (i ? ", " : "") + QuoteName(col->name) + " = " +
             (valuePrefix.empty() ? Store(*stmt.sets[i].value, col->type)
                                  : valuePrefix + QuoteName(fmt::format("v{}", i + 1)));
    }
    return sql;
  }

  // "(c1 IS NOT v1 OR c2 IS NOT v2 ...)": true for the rows whose stored values the
  // update would change. SQLite rewrites every row an UPDATE matches, changed or not;
  // with this added to the WHERE a row that already holds its figures is not written
  // (on a nightly run most of them). TARGET names the target row, VALUEPREFIX the
  // picked values of an UPDATE ... FROM (see SetList); without it each value is printed.
  std::string ChangeGuard(const Stmt& stmt, const std::string& target, const std::string& valuePrefix) {
    std::string sql = "(";
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
      const NamedType* col = res_->target.Find(stmt.sets[i].name);
      // A stored text that differs only in trailing blanks is unchanged: never rewritten.
      sql += (i ? " OR " : "") +
             sp_.Differs(sp_.TextRule(target + "." + QuoteName(col->name), col->type),
                         valuePrefix.empty() ? Store(*stmt.sets[i].value, col->type)
                                             : valuePrefix + QuoteName(fmt::format("v{}", i + 1)));
    }
    return sql + ")";
  }

  void Update(const Stmt& stmt) {
    tr_->writes = true;
    BackendStatement& b = Begin();
    const std::string target = TableName(res_->target.name);
    const int at = res_->targetInFrom;
    const bool targetAlone = stmt.from.empty() || (at == 0 && stmt.from.size() == 1);
    if (targetAlone && !(sp_.ComputesSubqueryValuesOnce() && SetsHoldSubquery(stmt))) {
      const std::string alias = QuoteName(res_->targetAlias);
      const std::optional<UpdateCapture> capture = CaptureUpdate(stmt, alias);
      // Each value is printed twice, in SET and in the guard; parameters follow the text.
      b.sql = "UPDATE " + target + " AS " + alias + " SET " + SetList(stmt, "");
      if (capture) b.sql += " FROM " + capture->from;
      const std::string where = stmt.where ? "(" + E(*stmt.where) + ") AND " : "";
      b.sql += " WHERE " + where + ChangeGuard(stmt, alias, "");
      if (capture) b.sql += " AND " + capture->where + capture->returning;
      return;
    }
    // An UPDATE ... FROM: compute the new values per target row id over the whole join
    // (the target joined in first when FROM does not name it; it may also be the kept
    // side of a LEFT JOIN there), keep one row per target row (OnePerTarget), then
    // update by row id the rows whose values change. An update of the target alone
    // takes this form too where the backend would otherwise run its subqueries twice.
    // A server re-checks a row another session rewrote during the statement against the
    // join: by an address that changed, the row would be skipped; by its key it is found.
    const auto rowOf = [this](const std::string& alias) {
      return res_->target.keyed ? sp_.KeyOf(alias) : sp_.RowOf(alias);
    };
    std::string inner = "SELECT " + rowOf(QuoteName(res_->targetAlias)) + " AS \"__rid\"";
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
      const NamedType* col = res_->target.Find(stmt.sets[i].name);
      inner += ", " + Store(*stmt.sets[i].value, col->type) + " AS " + QuoteName(fmt::format("v{}", i + 1));
    }
    inner += " FROM ";
    if (stmt.from.empty())
      inner += target + " AS " + QuoteName(res_->targetAlias);
    else {
      if (at < 0) inner += target + " AS " + QuoteName(res_->targetAlias) + ", ";
      inner += From(stmt.from);
    }
    if (stmt.where) inner += " WHERE " + E(*stmt.where);
    if (SetsHoldSubquery(stmt)) inner = sp_.KeptApart(std::move(inner));
    const std::optional<UpdateCapture> capture = CaptureUpdate(stmt, "\"__t\"");
    b.sql = "UPDATE " + target + " AS \"__t\" SET " + SetList(stmt, "\"__u\".") + " FROM (" +
            (targetAlone ? inner : OnePerTarget(stmt, inner)) + ") AS \"__u\"" +
            (capture ? ", " + capture->from : "") + " WHERE " +
            rowOf("\"__t\"") + " = \"__u\".\"__rid\" AND " + ChangeGuard(stmt, "\"__t\"", "\"__u\".");
    if (capture) b.sql += " AND " + capture->where + capture->returning;
  }

  // True when a new value of STMT holds a subquery (EXISTS and IN (SELECT ...) too).
  static bool SetsHoldSubquery(const Stmt& stmt) {
    for (const SetItem& set : stmt.sets)
      if (HoldsSubquery(*set.value)) return true;
    return false;
  }

  // True when E holds a subquery anywhere (EXISTS and IN (SELECT ...) too).
  static bool HoldsSubquery(const Expr& e) {
    if (e.select) return true;
    for (const ExprPtr& a : e.args)
      if (a && HoldsSubquery(*a)) return true;
    return (e.operand && HoldsSubquery(*e.operand)) || (e.elseExpr && HoldsSubquery(*e.elseExpr));
  }

  // ---- stated orders: wherever the dialect leaves "one of several rows" or the order
  // of stored rows to the database, the printer states one, so that neither depends
  // on the order in which the database happens to hold the rows. Each is "smallest
  // values first, nulls last", on the values themselves: rows that tie on them are
  // equal, so which of them comes first changes nothing.

  // INNER (rows "__rid", "v1" .. "vN" of an UPDATE ... FROM) narrowed to one row per
  // target row: of the joined rows that match it, the one with the smallest new values,
  // compared in the order of the SET list, nulls last. With only constant values every
  // matching row gives the same values and INNER is used as it is.
  std::string OnePerTarget(const Stmt& stmt, const std::string& inner) {
    bool constant = true;
    for (const SetItem& set : stmt.sets) constant = constant && IsConstant(*set.value);
    if (constant || AtMostOneMatch(stmt)) return inner;
    std::string values, order;
    for (std::size_t i = 0; i < stmt.sets.size(); ++i) {
      const std::string v = QuoteName(fmt::format("v{}", i + 1));
      values += ", " + v;
      order += (i ? ", " : "") + v + " ASC NULLS LAST";
    }
    return "SELECT \"__rid\"" + values + " FROM (SELECT \"__rid\"" + values +
           ", row_number() OVER (PARTITION BY \"__rid\" ORDER BY " + order + ") AS \"__n\" FROM (" + inner +
           ") AS \"__j\") AS \"__k\" WHERE \"__n\" = 1";
  }

  // True when no target row can match more than one joined row: FROM is the target
  // and one derived table grouped by columns that the ON clause equates, each, with a
  // column of the target (the need script's "join the per-order totals" form).
  bool AtMostOneMatch(const Stmt& stmt) const {
    if (res_->targetInFrom != 0 || stmt.from.size() != 2) return false;
    const TableRef& d = stmt.from[1];
    if (!d.derived || d.join != JoinKind::Inner || !d.on || d.derived->cores.size() != 1) return false;
    const SelectCore& c = d.derived->cores[0];
    if (c.groupBy.empty()) return false;
    std::vector<const Expr*> on{d.on.get()};
    for (std::size_t i = 0; i < on.size(); ++i)
      if (on[i]->kind == ExprKind::Binary && on[i]->op == "AND") {
        on.push_back(on[i]->args[0].get());
        on.push_back(on[i]->args[1].get());
      }
    auto isColumn = [](const Expr& e) { return e.kind == ExprKind::Column && e.ref == RefKind::Column; };
    // A grouping column counts when an item outputs it and ON says "d.<output> = target.<column>".
    auto equated = [&](const std::string& output) {
      for (const Expr* x : on) {
        if (x->kind != ExprKind::Binary || x->op != "=") continue;
        for (int side = 0; side < 2; ++side) {
          const Expr& mine = *x->args[static_cast<std::size_t>(side)];
          const Expr& theirs = *x->args[static_cast<std::size_t>(1 - side)];
          if (isColumn(mine) && isColumn(theirs) && NamesEqual(mine.refTable, d.alias) &&
              NamesEqual(mine.refColumn, output) && NamesEqual(theirs.refTable, res_->targetAlias))
            return true;
        }
      }
      return false;
    };
    for (const ExprPtr& g : c.groupBy) {
      if (!isColumn(*g)) return false;
      bool found = false;
      for (std::size_t i = 0; i < c.items.size() && !found; ++i) {
        const SelectItem& it = c.items[i];
        found = it.expr && isColumn(*it.expr) && NamesEqual(it.expr->refTable, g->refTable) &&
                NamesEqual(it.expr->refColumn, g->refColumn) && equated(OutputName(it, i));
      }
      if (!found) return false;
    }
    return true;
  }

  static bool IsConstant(const Expr& e) {
    return e.kind == ExprKind::Literal || (e.kind == ExprKind::Column && e.ref == RefKind::Variable);
  }

  // The ORDER BY that rows stored by an INSERT ... SELECT or SELECT ... INTO take when
  // the SELECT names none: all COLUMNS in turn, so that the stored rows get their row
  // identities in an order of their values.
  static std::string StoredRowOrder(const Select& sel, std::size_t columns) {
    if (!sel.orderBy.empty() || columns == 0) return "";
    std::string sql = " ORDER BY ";
    for (std::size_t i = 1; i <= columns; ++i) sql += fmt::format("{}{} ASC NULLS LAST", i > 1 ? ", " : "", i);
    return sql;
  }

  // A scalar subquery. When it names no order and may return more than one row (its
  // value is then its first row's), it takes the smallest value, nulls last: a plain
  // "SELECT x FROM ... WHERE ..." becomes "SELECT min(x) ..." (min skips nulls and
  // gives null for none, and needs no sort per execution of a correlated lookup);
  // other shapes are ordered by their first column.
  std::string ScalarSubquery(const Select& sel) {
    const SelectCore& c = sel.cores[0];
    const bool oneCore = sel.cores.size() == 1 && sel.orderBy.empty() && c.groupBy.empty() && !c.having;
    if (!sel.orderBy.empty()) return SelectText(sel, nullptr);
    if (oneCore) {
      // An aggregate without GROUP BY returns exactly one row.
      for (const SelectItem& item : c.items)
        if (item.expr && ContainsAggregate(*item.expr)) return SelectText(sel, nullptr);
      if (c.items.size() == 1 && !c.items[0].star) {
        std::string sql = "SELECT min(" + E(*c.items[0].expr) + ")";
        if (!c.from.empty()) sql += " FROM " + From(c.from);
        if (c.where) sql += " WHERE " + E(*c.where);
        return sql;
      }
    }
    return SelectText(sel, nullptr) + " ORDER BY 1 ASC NULLS LAST";
  }

  static bool ContainsAggregate(const Expr& e) {
    if (e.kind == ExprKind::Function &&
        (e.text == "SUM" || e.text == "AVG" || e.text == "COUNT" || e.text == "MAX" || e.text == "MIN"))
      return true;
    for (const auto& a : e.args)
      if (a && ContainsAggregate(*a)) return true;
    return (e.operand && ContainsAggregate(*e.operand)) || (e.elseExpr && ContainsAggregate(*e.elseExpr));
  }

  void Delete(const Stmt& stmt) {
    tr_->writes = true;
    BackendStatement& b = Begin();
    b.sql = "DELETE FROM " + TableName(res_->target.name) + " AS " + QuoteName(res_->targetAlias);
    if (stmt.where) b.sql += " WHERE " + E(*stmt.where);
    if (WriteCapture* capture = Capture()) b.sql += capture->Delete(res_->target.name, QuoteName(res_->targetAlias));
  }

  void Create(const Stmt& stmt) {
    tr_->writes = tr_->changesSchema = true;
    tr_->schemaTable = stmt.table;
    BackendStatement& b = Begin();
    b.sql = std::string(IsTempName(stmt.table) ? "CREATE TEMP TABLE " : "CREATE TABLE ") + QuoteName(stmt.table) + " (";
    for (std::size_t i = 0; i < stmt.columnDefs.size(); ++i) {
      const ColumnDef& c = stmt.columnDefs[i];
      if (ParseDeclaredType(c.type).kind == ColumnKind::Unknown)
        throw DatabaseError("unknown column type: " + c.type);
      b.sql += (i ? ", " : "") + QuoteName(c.name) + " " + sp_.ColumnDeclaration(ParseDeclaredType(c.type), c.type);
    }
    b.sql += ")";
    std::vector<std::pair<std::string, std::string>> structure;
    for (const ColumnDef& c : stmt.columnDefs) structure.emplace_back(c.name, c.type);
    tr_->createdStructure = TableStructure(stmt.table, structure);
  }

  void Drop(const Stmt& stmt) {
    tr_->writes = tr_->changesSchema = true;
    tr_->schemaTable = stmt.table;
    tr_->dropIfExists = stmt.ifExists;
    BackendStatement& b = Begin();
    b.sql = std::string("DROP TABLE ") + (stmt.ifExists ? "IF EXISTS " : "") + TableName(stmt.table);
  }

  void Assign(const Stmt& stmt) {
    const Expr& v = *stmt.value;
    if (v.kind == ExprKind::Literal) return;  // the interpreter takes the value directly
    BackendStatement& b = Begin();
    tr_->returnsRows = true;
    if (v.kind == ExprKind::Subquery) {
      b.sql = SelectText(*v.select, nullptr);
    } else {
      b.sql = "SELECT " + E(v);
    }
  }

  // ---- SELECT
  // STORE: when the rows go into a table, the kinds of its columns, in order.
  std::string SelectText(const Select& sel, const std::vector<ColumnType>* store) {
    // A query of its own: its sums' terms never go to the query around it (its ORDER
    // BY, say, is printed outside its core).
    const TermsApart apart(*this);
    std::string sql;
    const bool compound = sel.cores.size() > 1;
    if (compound && store) {
      // Rows of a UNION stored into a table: convert them outside the compound.
      std::string outer = "SELECT ";
      for (std::size_t i = 0; i < store->size() && i < res_->outputs.size(); ++i) {
        Expr col;
        col.kind = ExprKind::Column;
        col.ref = RefKind::Column;
        col.refTable = "__s";
        col.refColumn = res_->outputs[i].name;
        col.type = res_->outputs[i].type;
        outer += (i ? ", " : "") + Store(col, (*store)[i]);
      }
      return outer + " FROM (" + SelectText(sel, nullptr) + ") AS \"__s\"";
    }
    for (std::size_t i = 0; i < sel.cores.size(); ++i) {
      if (i) sql += " " + sel.compounds[i - 1] + " ";
      sql += Core(sel.cores[i], compound ? nullptr : store, i == 0, compound);
    }
    if (!sel.orderBy.empty()) {
      sql += " ORDER BY ";
      for (std::size_t i = 0; i < sel.orderBy.size(); ++i) {
        const Expr& e = *sel.orderBy[i].expr;
        sql += (i ? ", " : "") + Grouping(e, sel.cores[0], sel.cores.size() > 1);
        if (sel.orderBy[i].desc) sql += " DESC";
      }
    }
    // TOP n: the limit goes inside a query of its own, so that whatever the caller
    // adds after this text (an order for stored rows, say) still applies to the rows.
    if (sel.cores[0].top >= 0) sql = sp_.Limit(sql, sel.cores[0].top);
    return sql;
  }

  // COMPOUND: a core of a UNION, EXCEPT or INTERSECT, whose rows are compared.
  std::string Core(const SelectCore& c, const std::vector<ColumnType>* store, bool first, bool compound) {
    std::string sql = c.distinct ? "SELECT DISTINCT " : "SELECT ";
    // Rows that DISTINCT or a compound compares are compared by the text rule.
    // Text columns of the GROUP BY are grouped by the text rule: in the select list
    // they are printed as the backend takes them there (see E).
    const std::vector<ExprPtr>* outerGrouping = grouping_;
    grouping_ = c.groupBy.empty() ? nullptr : &c.groupBy;
    auto item = [&](const Expr& e, std::size_t n) {
      std::string v = store ? Store(e, (*store)[n]) : E(e);
      return c.distinct || compound ? sp_.TextRule(std::move(v), e.type) : v;
    };
    // Terms of exact sums computed once per row (see SumTermOnce): collected while the
    // select list and HAVING are printed, joined after the FROM.
    std::vector<std::string> termsOnce;
    std::vector<std::string>* outerTerms = termsOnce_;
    const std::vector<TableRef>* outerFrom = termsFrom_;
    bool once = sp_.SumNamesItsTermOften() && !c.from.empty() && !(c.where && HoldsSubquery(*c.where)) &&
                !(c.having && HoldsSubquery(*c.having));
    for (const TableRef& t : c.from) once = once && !t.derived && !(t.on && HoldsSubquery(*t.on));
    termsOnce_ = once ? &termsOnce : nullptr;
    termsFrom_ = once ? &c.from : nullptr;
    std::size_t n = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const SelectItem& it = c.items[i];
      if (it.star) {
        for (const auto& e : it.expansion) {
          sql += (n ? ", " : "") + item(*e, n);
          if (first && !store) sql += " AS " + QuoteName(e->refColumn);
          ++n;
        }
        continue;
      }
      sql += (n ? ", " : "") + item(*it.expr, n);
      if (first && !store) sql += " AS " + QuoteName(OutputName(it, i));
      ++n;
    }
    grouping_ = outerGrouping;
    std::string rest;
    if (c.where) rest += " WHERE " + E(*c.where);
    if (!c.groupBy.empty()) {
      rest += " GROUP BY ";
      for (std::size_t i = 0; i < c.groupBy.size(); ++i) rest += (i ? ", " : "") + Grouping(*c.groupBy[i], c);
    }
    if (c.having) rest += " HAVING " + E(*c.having);
    termsOnce_ = outerTerms;
    termsFrom_ = outerFrom;
    if (!c.from.empty()) sql += " FROM " + From(c.from);
    for (const std::string& term : termsOnce) sql += term;
    return sql + rest;
  }

  // The exact sum of E's real term X, where the backend's sum names its term often
  // and X is more than a column: X is computed once per row, in a LATERAL select
  // joined after the tables of the query it is summed in (kept apart, or the server
  // would put X back wherever the sum names it), and the sum names that value. Only
  // where X is computed for the rows the query keeps and no others: tables only, no
  // subquery in WHERE, ON or HAVING (which the server may turn into a join), and X
  // naming a column of every table (the server can then join X only after all of
  // them, their conditions applied; a sum of outer columns alone belongs to the
  // outer query). Else nullopt.
  std::optional<std::string> SumTermOnce(const Expr& e) {
    const Expr& x = *e.args[0];
    if (!termsOnce_ || e.distinct || x.type.kind != ColumnKind::Float || x.kind == ExprKind::Column ||
        x.kind == ExprKind::Literal)
      return std::nullopt;
    for (const TableRef& t : *termsFrom_)
      if (!NamesRowOf(x, t)) return std::nullopt;
    const std::string alias = fmt::format("\"__term{}\"", ++summedTerms_);
    termsOnce_->push_back(" CROSS JOIN LATERAL (" + sp_.KeptApart("SELECT " + E(x) + " AS \"v\"") + ") AS " + alias);
    return Call(Builtin::Sum, {"(" + alias + ".\"v\")"}, ColumnKind::Float);
  }

  // Whether E names a column of T's row outside any subquery.
  static bool NamesRowOf(const Expr& e, const TableRef& t) {
    if (e.kind == ExprKind::Column && e.ref == RefKind::Column &&
        NamesEqual(e.refTable, t.alias.empty() ? t.name : t.alias))
      return true;
    for (const auto& a : e.args)
      if (a && NamesRowOf(*a, t)) return true;
    return (e.operand && NamesRowOf(*e.operand, t)) || (e.elseExpr && NamesRowOf(*e.elseExpr, t));
  }

  // An ORDER BY or GROUP BY term of a query whose (first) core is C: an integer literal
  // there is a column position, which only works written into the text (a bound value
  // would be a constant). Text terms group and sort by the text rule; where the backend
  // cannot apply it to a position, a single query's position is written as the result
  // expression it names (a compound's positions stay: they name its result columns).
  std::string Grouping(const Expr& e, const SelectCore& c, bool compound = false) {
    if (e.kind == ExprKind::Literal && e.literal == LiteralKind::Integer) {
      tr_->inlineLiterals.emplace_back(e.slot, e.text);
      const long position = std::strtol(e.text.c_str(), nullptr, 10);
      const ColumnType type = ItemType(c, position);
      if (!sp_.TextRuleKeepsPosition() && !compound && FollowsTextRule(type.kind))
        if (const Expr* item = ItemExpr(c, position)) return sp_.TextRule(E(*item), type);
      return sp_.TextRule(e.text, type);
    }
    return sp_.TextRule(E(e), e.type);
  }

  // The name of a select item's column, by the resolver's rule: its alias, else the
  // column's name, else EXPR_<position>.
  static std::string OutputName(const SelectItem& it, std::size_t i) {
    if (!it.alias.empty()) return it.alias;
    if (it.expr->kind == ExprKind::Column) return it.expr->ref == RefKind::Column ? it.expr->refColumn : it.expr->name;
    return fmt::format("EXPR_{}", i + 1);
  }

  std::string From(const std::vector<TableRef>& from) {
    std::string sql;
    for (const TableRef& t : from) {
      switch (t.join) {
        case JoinKind::First: break;
        case JoinKind::Inner: sql += " INNER JOIN "; break;
        case JoinKind::Left: sql += " LEFT OUTER JOIN "; break;
        case JoinKind::Cross: sql += " CROSS JOIN "; break;
      }
      if (t.derived) {
        sql += "(" + SelectText(*t.derived, nullptr) + ") AS " + QuoteName(t.alias);
      } else {
        sql += TableName(t.name) + " AS " + QuoteName(t.alias.empty() ? t.name : t.alias);
      }
      if (t.on) sql += " ON " + E(*t.on);
    }
    return sql;
  }

  // ---- values
  std::string AddParam(Param p, ColumnType type) {
    params_->push_back(std::move(p));
    return sp_.Parameter(params_->size(), type);
  }

  std::string TableName(const std::string& name) const {
    return IsTempName(name) ? sp_.TempTable(QuoteName(name)) : QuoteName(name);
  }

  std::string Call(Builtin f, std::vector<std::string> args, ColumnKind from = ColumnKind::Unknown) const {
    return sp_.Call(f, args, from);
  }

  std::string Literal(const Expr& e, ParamConversion conv) {
    switch (e.literal) {
      case LiteralKind::Null: return "NULL";
      case LiteralKind::True: return sp_.Logical(true);
      case LiteralKind::False: return sp_.Logical(false);
      default: break;
    }
    if (e.slot >= 0) {
      Param p;
      p.slot = e.slot;
      p.conversion = conv;
      return AddParam(std::move(p), conv == ParamConversion::Date ? ColumnType{ColumnKind::Date, 0} : e.type);
    }
    tr_->inlineLiterals.emplace_back(e.slot, e.text);
    if (e.literal != LiteralKind::String) return e.text;
    const std::string text = ConvertLiteral(e.text, conv);
    return QuoteText(conv == ParamConversion::Glob ? sp_.LikePattern(text) : text);
  }

  // E as a date: a text literal is read as a date at translation; other text is
  // converted while the statement runs.
  std::string AsDate(const Expr& e) {
    if (IsStringLiteral(e)) return Literal(e, ParamConversion::Date);
    if (IsTextKind(e.type.kind) || (e.ref == RefKind::Variable && e.type.kind == ColumnKind::Unknown))
      return Call(Builtin::Date, {E(e)}, e.type.kind);
    return E(e);
  }

  // E as a logical value: 1 for a true value, 0 for a false one, null for null. NOT NOT
  // applies the database's own truth test (the one of CASE WHEN) and prints E once:
  // printing it twice would double the text at every level of nested casts.
  std::string AsLogical(const Expr& e) { return sp_.AsLogical(E(e), e.type.kind); }

  // E as stored into a column of kind TARGET. A column only ever receives a value of
  // its own kind: a number stored into a date column becomes the date of that day
  // number, one into a logical column 1 or 0; a time must be a time of day; a float
  // that is not finite is an error.
  std::string Store(const Expr& e, ColumnType target) {
    const ColumnKind src = e.type.kind;
    const bool null = e.kind == ExprKind::Literal && e.literal == LiteralKind::Null;
    if (null) return "NULL";
    switch (target.kind) {
      case ColumnKind::Integer:
        return IsIntegral(src) ? E(e) : Call(Builtin::Integer, {E(e)}, src);
      case ColumnKind::Money:
        // Integers and money columns are already exact to 4 decimals.
        return IsIntegral(src) || (src == ColumnKind::Money && e.kind == ExprKind::Column && e.ref == RefKind::Column)
                   ? E(e)
                   : Call(Builtin::Money, {E(e)}, src);
      case ColumnKind::Date:
        if (src == ColumnKind::Date || IsStringLiteral(e) || IsTextKind(src)) return AsDate(e);
        return Call(Builtin::Date, {E(e)}, src);
      case ColumnKind::Logical: return src == ColumnKind::Logical ? E(e) : AsLogical(e);
      case ColumnKind::Time: return src == ColumnKind::Time ? E(e) : Call(Builtin::Time, {E(e)}, src);
      case ColumnKind::Float:
        // Literals are finite numbers; only computed values can overflow.
        return IsIntegral(src) || e.kind == ExprKind::Literal ? E(e) : Call(Builtin::Real, {E(e)}, src);
      case ColumnKind::Text:
        if (IsStringLiteral(e)) return Literal(e, ParamConversion::RTrim);
        if (IsTextKind(src)) return Trimmed(e);
        return E(e);
      default: return E(e);
    }
  }

  std::string E(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: return Literal(e, ParamConversion::None);
      case ExprKind::Column:
        switch (e.ref) {
          case RefKind::Column: {
            std::string sql = QuoteName(e.refTable) + "." + QuoteName(e.refColumn);
            return IsGroupedText(e) ? sp_.GroupedText(std::move(sql), e.type) : sql;
          }
          case RefKind::Variable: {
            Param p;
            p.variable = true;
            p.name = e.refColumn;
            return AddParam(std::move(p), e.type);
          }
          case RefKind::OutputAlias: return QuoteName(e.refColumn);
          case RefKind::RowId: return sp_.RowOf(QuoteName(e.refTable));
          case RefKind::Unresolved: break;
        }
        throw DatabaseError("column not found: " + e.name);
      case ExprKind::Unary:
        if (e.op == "NOT") return "(NOT " + E(*e.args[0]) + ")";
        return "(" + e.op + E(*e.args[0]) + ")";
      case ExprKind::Binary: return Binary(e);
      case ExprKind::Function: return Function(e);
      case ExprKind::Cast: return Cast(e);
      case ExprKind::Case: {
        std::string sql = "CASE";
        const bool dateOperand = e.operand && e.operand->type.kind == ColumnKind::Date;
        const bool textOperand = e.operand && FollowsTextRule(e.operand->type.kind);
        if (e.operand) sql += " " + (dateOperand ? E(*e.operand) : sp_.TextRule(E(*e.operand), e.operand->type));
        for (std::size_t i = 0; i + 1 < e.args.size(); i += 2)
          sql += " WHEN " +
                 (dateOperand ? AsDate(*e.args[i]) : textOperand ? sp_.TextOperand(E(*e.args[i])) : E(*e.args[i])) +
                 " THEN " + E(*e.args[i + 1]);
        if (e.elseExpr) sql += " ELSE " + E(*e.elseExpr);
        return sql + " END";
      }
      case ExprKind::IsNull: return "(" + E(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      case ExprKind::In: {
        if (!e.select && !e.negated && ListedColumn(*e.args[0])) {
          std::vector<const Expr*> values;
          for (std::size_t i = 1; i < e.args.size(); ++i) {
            const Expr& v = *e.args[i];
            if (Repeatable(v) && !v.bytewiseText && ComparesText(*e.args[0], v)) values.push_back(&v);
          }
          if (values.size() + 1 == e.args.size()) return PaddedIn(*e.args[0], values);
        }
        const bool date = e.args[0]->type.kind == ColumnKind::Date;
        bool text = e.select && FollowsTextRule(e.args[0]->type.kind);
        for (std::size_t i = 1; i < e.args.size(); ++i) text = text || ComparesText(*e.args[0], *e.args[i]);
        const std::string x = text ? sp_.TextRule(E(*e.args[0]), {ColumnKind::Text, 0}) : E(*e.args[0]);
        std::string sql = "(" + x + (e.negated ? " NOT IN (" : " IN (");
        if (e.select) {
          NoteLookups(*e.select);
          sql += text ? sp_.TextSubquery(SelectText(*e.select, nullptr)) : SelectText(*e.select, nullptr);
        } else {
          for (std::size_t i = 1; i < e.args.size(); ++i)
            sql += (i > 1 ? ", " : "") +
                   (date ? AsDate(*e.args[i]) : text ? sp_.TextOperand(E(*e.args[i])) : E(*e.args[i]));
        }
        return sql + "))";
      }
      case ExprKind::Between: {
        const bool date = e.args[0]->type.kind == ColumnKind::Date;
        const bool text = ComparesText(*e.args[0], *e.args[1]) || ComparesText(*e.args[0], *e.args[2]);
        auto side = [&](const Expr& x) { return date ? AsDate(x) : text ? sp_.TextOperand(E(x)) : E(x); };
        const std::string x = text ? sp_.TextRule(E(*e.args[0]), {ColumnKind::Text, 0}) : E(*e.args[0]);
        return "(" + x + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + side(*e.args[1]) + " AND " +
               side(*e.args[2]) + ")";
      }
      case ExprKind::Like: {
        // The dialect's LIKE is case-sensitive and has no escape character. The value
        // is matched without its trailing blanks, and so is the pattern (the backend's
        // conversion of a literal pattern trims it).
        const Expr& pattern = *e.args[1];
        const std::string match =
            IsStringLiteral(pattern)
                ? Call(Builtin::LikeLiteral, {Trimmed(*e.args[0]), Literal(pattern, ParamConversion::Glob)})
                : Call(Builtin::Like, {Trimmed(*e.args[0]), Trimmed(pattern)});
        return e.negated ? "(NOT " + match + ")" : match;
      }
      case ExprKind::Subquery:
        NoteLookups(*e.select);
        return "(" + ScalarSubquery(*e.select) + ")";
      case ExprKind::Exists:
        NoteLookups(*e.select);
        return std::string(e.negated ? "(NOT EXISTS (" : "(EXISTS (") + SelectText(*e.select, nullptr) + "))";
    }
    return "NULL";
  }

  // Records the temporary-table columns that SEL's WHERE compares for equality with a
  // value from outside that table (a correlated key).
  void NoteLookups(const Select& sel) {
    for (const SelectCore& c : sel.cores) {
      if (!c.where) continue;
      std::vector<const Expr*> conjuncts{c.where.get()};
      for (std::size_t i = 0; i < conjuncts.size(); ++i) {
        const Expr* x = conjuncts[i];
        if (x->kind == ExprKind::Binary && x->op == "AND") {
          conjuncts.push_back(x->args[0].get());
          conjuncts.push_back(x->args[1].get());
          continue;
        }
        if (x->kind != ExprKind::Binary || x->op != "=") continue;
        for (int side = 0; side < 2; ++side) {
          const Expr& key = *x->args[static_cast<std::size_t>(side)];
          const Expr& other = *x->args[static_cast<std::size_t>(1 - side)];
          if (key.kind != ExprKind::Column || key.ref != RefKind::Column) continue;
          if (other.kind == ExprKind::Column && other.ref == RefKind::Column && NamesEqual(other.refTable, key.refTable))
            continue;
          for (const TableRef& t : c.from) {
            if (t.derived || !IsTempName(t.name)) continue;
            if (!NamesEqual(t.alias.empty() ? t.name : t.alias, key.refTable)) continue;
            tr_->lookupIndexes.emplace_back(t.name, key.refColumn);
          }
        }
      }
    }
  }

  std::string Binary(const Expr& e) {
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    const std::string& op = e.op;
    const ColumnKind ka = a.type.kind, kb = b.type.kind;
    const bool comparison = op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
    if (comparison && (ka == ColumnKind::Date || kb == ColumnKind::Date))
      return "(" + AsDate(a) + " " + op + " " + AsDate(b) + ")";
    if (op == "=" && ComparesText(a, b) && (a.bytewiseText || b.bytewiseText)) {
      // A column of a schema made without COLLATE RTRIM: the value's paddings let its
      // index seek (on it and the columns after it); where the width is not known, the
      // range lets the index narrow.
      if (ListedColumn(a) && Repeatable(b)) return PaddedEquality(a, b);
      if (ListedColumn(b) && Repeatable(a)) return PaddedEquality(b, a);
      std::string sql = "(" + TextEquals(E(a), {ColumnKind::Text, 0}, a.bytewiseText, E(b));
      if (b.bytewiseText) sql += " AND " + TextRange(E(b), E(a));
      return sql + ")";
    }
    if (comparison && ComparesText(a, b))
      return "(" + sp_.TextRule(E(a), {ColumnKind::Text, 0}) + " " + op + " " + sp_.TextOperand(E(b)) + ")";
    if (op == "OR")
      if (const Expr* column = SameColumnEqualities(e)) return PaddedIn(*column, EqualityValues(e));
    if (op == "AND" || op == "OR") return "(" + E(a) + " " + op + " " + E(b) + ")";
    if (comparison) return "(" + Operand(a, kb, true) + " " + op + " " + Operand(b, ka, true) + ")";
    if (op == "-" && e.type.kind == ColumnKind::Integer && (ka == ColumnKind::Date || kb == ColumnKind::Date))
      return Call(Builtin::Days, {AsDate(a), AsDate(b)});
    if (e.type.kind == ColumnKind::Date && (op == "+" || op == "-")) {
      const bool dateFirst = ka == ColumnKind::Date;
      const std::string date = dateFirst ? E(a) : E(b);
      const std::string days = dateFirst ? E(b) : E(a);
      return Call(Builtin::AddDays, {date, op == "-" ? "-(" + days + ")" : days});
    }
    if (op == "/") return Call(Builtin::Divide, {E(a), E(b)}, ka);
    if (op == "%")
      return Call(Builtin::Modulo, {E(a), E(b)},
                  IsIntegral(ka) && IsIntegral(kb) ? ColumnKind::Integer : ColumnKind::Float);
    if (op == "||" || (op == "+" && e.type.kind == ColumnKind::Text)) return "(" + Trimmed(a) + " || " + Trimmed(b) + ")";
    return "(" + Operand(a, kb) + " " + op + " " + Operand(b, ka) + ")";
  }

  // E as an operand of a comparison (COMPARISON) or of arithmetic with a value of kind
  // OTHER: a logical meets a number as the 1 or 0 it is stored as. Two logicals compare
  // as logicals, and add up as numbers.
  std::string Operand(const Expr& e, ColumnKind other, bool comparison = false) {
    if (e.type.kind == ColumnKind::Logical && IsNumericKind(other) && !(comparison && other == ColumnKind::Logical))
      return sp_.LogicalAsNumber(E(e));
    return E(e);
  }

  // ---- equalities with a column of a schema made without COLLATE RTRIM (TextPaddings);
  // only a backend whose catalogue marks bytewiseText columns (SQLite) has them.

  // A stored text column whose collation counts trailing blanks, of a width whose
  // paddings can be listed, that an index holds before further columns. Where it is
  // the last column of its indexes, the range serves as well as the list, and costs
  // less where SQLite builds the list of a correlated value anew in an inner loop.
  static bool ListedColumn(const Expr& e) {
    return e.kind == ExprKind::Column && e.ref == RefKind::Column && e.bytewiseText && e.leadsIndexColumns &&
           ListsPaddings(e.type);
  }
  // A value an IN list may repeat: a column, a variable or a literal.
  static bool Repeatable(const Expr& e) { return e.kind == ExprKind::Column || e.kind == ExprKind::Literal; }

  // COLUMN = VALUE: the column IN the value's paddings. The collated equality comes
  // first: where the planner tests the list on every row instead of seeking with it,
  // SQLite builds the list of a correlated value anew for each test, and the equality
  // spares that for the rows that differ. When VALUE is such a column too, its range
  // lets its own index serve where the planner puts its table inside.
  std::string PaddedEquality(const Expr& column, const Expr& value) {
    const std::string c = E(column), v = E(value);
    std::string sql = "(" + sp_.TextRule(c, column.type) + " = " + sp_.TextOperand(v) + " AND " + c + " IN (" +
                      TextPaddings(v, column.type.width) + ")";
    if (value.bytewiseText) sql += " AND " + TextRange(v, c);
    return sql + ")";
  }

  // COLUMN IN (VALUES...): the column IN every value's paddings, one list, so that the
  // index seeks each (the planner makes no seek of an OR of two lists); the collated
  // test first, as in PaddedEquality.
  std::string PaddedIn(const Expr& column, const std::vector<const Expr*>& values) {
    const std::string c = E(column);
    std::string collated, listed;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string v = E(*values[i]);
      collated += (i ? ", " : "") + sp_.TextOperand(v);
      listed += (i ? ", " : "") + TextPaddings(v, column.type.width);
    }
    return "(" + sp_.TextRule(c, column.type) + " IN (" + collated + ") AND " + c + " IN (" + listed + "))";
  }

  // The terms of the OR chain E, left to right.
  static std::vector<const Expr*> Disjuncts(const Expr& e) {
    if (e.kind != ExprKind::Binary || e.op != "OR") return {&e};
    std::vector<const Expr*> terms = Disjuncts(*e.args[0]);
    for (const Expr* t : Disjuncts(*e.args[1])) terms.push_back(t);
    return terms;
  }

  // The column of T = v (either order) when it is a ListedColumn and v a Repeatable
  // value that is not such a column; null otherwise.
  static const Expr* ListedSide(const Expr& t) {
    if (t.kind != ExprKind::Binary || t.op != "=" || !ComparesText(*t.args[0], *t.args[1])) return nullptr;
    for (int side = 0; side < 2; ++side) {
      const Expr& c = *t.args[static_cast<std::size_t>(side)];
      const Expr& v = *t.args[static_cast<std::size_t>(1 - side)];
      if (ListedColumn(c) && Repeatable(v) && !v.bytewiseText) return &c;
    }
    return nullptr;
  }

  // The column when the OR chain E is `c = v1 OR c = v2 ...` of one ListedColumn c
  // (SQLite seeks such an OR as an IN only when each term is a plain equality).
  static const Expr* SameColumnEqualities(const Expr& e) {
    const Expr* column = nullptr;
    for (const Expr* t : Disjuncts(e)) {
      const Expr* c = ListedSide(*t);
      if (!c || (column && (!NamesEqual(c->refTable, column->refTable) || !NamesEqual(c->refColumn, column->refColumn))))
        return nullptr;
      column = c;
    }
    return column;
  }

  // The values the OR chain E of SameColumnEqualities compares its column with.
  static std::vector<const Expr*> EqualityValues(const Expr& e) {
    std::vector<const Expr*> values;
    for (const Expr* t : Disjuncts(e))
      values.push_back(ListedSide(*t) == t->args[0].get() ? t->args[1].get() : t->args[0].get());
    return values;
  }

  std::string Args(const Expr& e, std::size_t from = 0) {
    std::string sql;
    for (std::size_t i = from; i < e.args.size(); ++i) sql += (i > from ? ", " : "") + E(*e.args[i]);
    return sql;
  }

  // E without trailing blanks when it is a text other than a literal of the script or
  // a concatenation (whose parts are trimmed: 'A' + ' ' + 'B' keeps its blank).
  std::string Trimmed(const Expr& e) {
    const bool joined = (e.kind == ExprKind::Binary && (e.op == "||" || e.op == "+")) ||
                        (e.kind == ExprKind::Function && e.text == "CONCAT");
    if (!IsTextKind(e.type.kind) || IsStringLiteral(e) || joined) return E(e);
    return "rtrim(" + E(e) + ", ' ')";
  }

  std::string Function(const Expr& e) {
    const std::string& f = e.text;
    if (f == "IIF")
      return "(CASE WHEN " + E(*e.args[0]) + " THEN " + E(*e.args[1]) + " ELSE " + E(*e.args[2]) + " END)";
    if (f == "COUNT")
      return e.star ? "count(*)"
                    : e.distinct ? "count(DISTINCT " + sp_.TextRule(Args(e), e.args[0]->type) + ")"
                                 : "count(" + Args(e) + ")";
    if (f == "SUM" || f == "AVG" || f == "MAX" || f == "MIN") {
      // Sums are exact whatever the order of the rows (SqliteSums.h); MIN and MAX of
      // texts compare them by the text rule.
      const std::string distinct = e.distinct ? "DISTINCT " : "";
      if (f == "SUM")
        if (std::optional<std::string> once = SumTermOnce(e)) return *once;
      if (f == "SUM" || f == "AVG")
        return Call(f == "SUM" ? Builtin::Sum : Builtin::Avg, {distinct + Args(e)}, e.args[0]->type.kind);
      return std::string(f == "MAX" ? "max" : "min") + "(" + distinct + sp_.TextRule(Args(e), e.args[0]->type) + ")";
    }
    if (f == "ROUND") {
      std::vector<std::string> args;
      for (const auto& a : e.args) args.push_back(E(*a));
      return Call(Builtin::Round, args);
    }
    if (f == "ABS") return "abs(" + Args(e) + ")";
    if (f == "UPPER") return "upper(" + Args(e) + ")";
    if (f == "LOWER") return "lower(" + Args(e) + ")";
    if (f == "TRIM" || f == "LTRIM" || f == "RTRIM") {
      std::string name = f == "TRIM" ? "trim" : f == "LTRIM" ? "ltrim" : "rtrim";
      return name + "(" + Args(e) + ", ' ')";
    }
    if (f == "LEFT") return Call(Builtin::Left, {Trimmed(*e.args[0]), E(*e.args[1])});
    if (f == "RIGHT") return Call(Builtin::Right, {Trimmed(*e.args[0]), E(*e.args[1])});
    if (f == "SUBSTRING" || f == "SUBSTR") {
      std::vector<std::string> args{Trimmed(*e.args[0])};
      for (std::size_t i = 1; i < e.args.size(); ++i) args.push_back(E(*e.args[i]));
      return Call(Builtin::Substring, args);
    }
    if (f == "LENGTH" || f == "LEN" || f == "CHAR_LENGTH") return "length(" + Trimmed(*e.args[0]) + ")";
    if (f == "COALESCE" || f == "IFNULL" || f == "ISNULL") return "coalesce(" + Args(e) + ")";
    if (f == "CONCAT") {
      std::string sql = "(";
      for (std::size_t i = 0; i < e.args.size(); ++i) sql += (i ? " || " : "") + Trimmed(*e.args[i]);
      return sql + ")";
    }
    throw DatabaseError("unknown function: " + f);
  }

  std::string Cast(const Expr& e) {
    const Expr& a = *e.args[0];
    switch (e.type.kind) {
      case ColumnKind::Integer: return IsIntegral(a.type.kind) ? E(a) : Call(Builtin::Integer, {E(a)}, a.type.kind);
      case ColumnKind::Money: return Call(Builtin::Money, {E(a)}, a.type.kind);
      case ColumnKind::Float: return Call(Builtin::CastReal, {E(a)}, a.type.kind);
      case ColumnKind::Text:
      case ColumnKind::Memo:
      case ColumnKind::Time: return Call(Builtin::CastText, {E(a)}, a.type.kind);
      case ColumnKind::Date: return AsDate(a);
      case ColumnKind::Logical: return AsLogical(a);
      case ColumnKind::Blob: return Call(Builtin::CastBlob, {E(a)}, a.type.kind);
      case ColumnKind::Unknown: break;
    }
    throw DatabaseError("unknown type in CAST: " + e.text);
  }

  // True when E, a column in the select list being printed, is a text column of that
  // query's GROUP BY.
  bool IsGroupedText(const Expr& e) const {
    if (!grouping_ || !FollowsTextRule(e.type.kind)) return false;
    for (const ExprPtr& g : *grouping_)
      if (g->kind == ExprKind::Column && g->ref == RefKind::Column && NamesEqual(g->refTable, e.refTable) &&
          NamesEqual(g->refColumn, e.refColumn))
        return true;
    return false;
  }

  const PrinterSpelling& sp_;
  // The GROUP BY of the query whose select list is being printed, or null.
  const std::vector<ExprPtr>* grouping_ = nullptr;
  // Where the query being printed computes the terms of its exact sums once per row
  // (SumTermOnce): the LATERAL items to join after its FROM, and its tables. Null
  // where it does not.
  std::vector<std::string>* termsOnce_ = nullptr;
  const std::vector<TableRef>* termsFrom_ = nullptr;
  // Clears termsOnce_ and termsFrom_ for its extent.
  struct TermsApart {
    explicit TermsApart(DialectPrinter& p) : p_(p), terms_(p.termsOnce_), from_(p.termsFrom_) {
      p.termsOnce_ = nullptr;
      p.termsFrom_ = nullptr;
    }
    ~TermsApart() {
      p_.termsOnce_ = terms_;
      p_.termsFrom_ = from_;
    }
    TermsApart(const TermsApart&) = delete;
    TermsApart& operator=(const TermsApart&) = delete;
    DialectPrinter& p_;
    std::vector<std::string>* terms_;
    const std::vector<TableRef>* from_;
  };
  int summedTerms_ = 0;  // terms so taken in the statement, which names them

  std::function<WriteCapture*()> capture_;
  Resolution* res_ = nullptr;
  Translation* tr_ = nullptr;
  std::vector<Param>* params_ = nullptr;
};

}  // namespace

std::unique_ptr<BackendPrinter> MakeDialectPrinter(const PrinterSpelling& spelling,
                                                   std::function<WriteCapture*()> capture) {
  return std::make_unique<DialectPrinter>(spelling, std::move(capture));
}

std::string TableStructure(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns) {
  std::string s = name;
  for (const auto& [column, type] : columns) s += "|" + column + ":" + type;
  return s;
}

}  // namespace quorvane::db::sql
