/*
 * Prints a parsed dialect syntax tree back as dialect text. Expressions print recursively, and
 * each unary, binary and predicate node gets its own parentheses, so precedence survives a
 * reparse. Statements print by kind: a Select prints each compound part through Core and its FROM
 * list through Tables. Names go through DialectName, which leaves plain non-reserved words bare
 * and quotes the rest; string literals go through QuoteText.
 */
#include "db/sql/Ast.h"

#include <cctype>

#include "db/AsciiCase.h"
#include "db/SqlQuote.h"

namespace quorvane::db::sql {
namespace {

std::string Tables(const std::vector<TableRef>& from) {
  std::string out;
  // Each TableRef carries its own join word, so the first prints none and a Cross ref prints a
  // comma: refs First a, Cross b, Inner c ON x print "a, b INNER JOIN c ON x".
  for (const TableRef& t : from) {
    switch (t.join) {
      case JoinKind::First: break;
      case JoinKind::Inner: out += " INNER JOIN "; break;
      case JoinKind::Left: out += " LEFT OUTER JOIN "; break;
      case JoinKind::Cross: out += ", "; break;
    }
    // A derived table prints its SELECT in parentheses; its alias follows, as for a named table.
    out += t.derived ? "(" + ToDialect(*t.derived) + ")" : DialectName(t.name);
    if (!t.alias.empty()) out += " " + DialectName(t.alias);
    if (t.on) out += " ON " + ToDialect(*t.on);
  }
  return out;
}

std::string Core(const SelectCore& c) {
  std::string out = "SELECT ";
  if (c.distinct) out += "DISTINCT ";
  // top -1 means no TOP; TOP 0 is still printed.
  if (c.top >= 0) out += "TOP " + std::to_string(c.top) + " ";
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    if (i) out += ", ";
    const SelectItem& it = c.items[i];
    if (it.star) {
      // q.* sends its qualifier through DialectName, so a reserved qualifier is quoted.
      out += it.starQualifier.empty() ? "*" : DialectName(it.starQualifier) + ".*";
    } else {
      out += ToDialect(*it.expr);
      if (!it.alias.empty()) out += " AS " + DialectName(it.alias);
    }
  }
  // INTO prints after the select list and before FROM.
  if (!c.into.empty()) out += " INTO " + DialectName(c.into);
  if (!c.from.empty()) out += " FROM " + Tables(c.from);
  if (c.where) out += " WHERE " + ToDialect(*c.where);
  if (!c.groupBy.empty()) {
    out += " GROUP BY ";
    for (std::size_t i = 0; i < c.groupBy.size(); ++i) out += (i ? ", " : "") + ToDialect(*c.groupBy[i]);
  }
  if (c.having) out += " HAVING " + ToDialect(*c.having);
  return out;
}

std::string Block(const std::vector<StmtPtr>& stmts) {
  std::string out;
  // Each statement is preceded by a space and ended by ';', so a body of s1 and s2 gives " s1;
  // s2;" after TRY.
  for (const auto& s : stmts) out += " " + ToDialect(*s) + ";";
  return out;
}

}  // namespace

std::string DialectName(const std::string& name) {
  // A plain name starts with a letter, '_' or '#' and holds only letters, digits, '_' and '#'; an
  // empty name is never plain.
  bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) ||
                                 name[0] == '_' || name[0] == '#');
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '#') plain = false;
  // Names beginning with '#' skip the keyword check, so "#Select" stays bare.
  if (plain && name[0] != '#') {
    // Words the parser would read as keywords must be quoted.
    static const char* kReserved[] = {"SELECT", "FROM", "WHERE", "GROUP", "ORDER", "BY", "HAVING",
                                      "AND", "OR", "NOT", "JOIN", "INNER", "LEFT", "OUTER", "ON",
                                      "AS", "INTO", "UNION", "CASE", "WHEN", "THEN", "ELSE", "END",
                                      "IS", "NULL", "IN", "BETWEEN", "LIKE", "SET", "VALUES",
                                      "TRUE", "FALSE", "CROSS", "DISTINCT", "EXISTS", "CATCH",
                                      "TRY", "ALL", "ASC", "DESC", "ORDER", "DATE", "ROLL"};
    // The comparison ignores case: "order", "Order" and "ORDER" are all quoted.
    const std::string up = AsciiUpper(name);
    for (const char* r : kReserved)
      if (up == r) plain = false;
  }
  if (plain) return name;
  // Anything else, such as "Due Date" with its space or a name starting with a digit, goes through
  // QuoteName.
  return QuoteName(name);
}

std::string ToDialect(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal:
      switch (e.literal) {
        case LiteralKind::Integer:
        // Numbers print exactly as written, so "1.50" stays "1.50".
        case LiteralKind::Real: return e.text;
        case LiteralKind::String: return QuoteText(e.text);
        case LiteralKind::Null: return "NULL";
        case LiteralKind::True: return "TRUE";
        case LiteralKind::False: return "FALSE";
      }
      // Reached only for a LiteralKind value outside the listed ones.
      return "NULL";
    case ExprKind::Column:
      return (e.qualifier.empty() ? "" : DialectName(e.qualifier) + ".") + DialectName(e.name);  // quoted when reserved
    case ExprKind::Unary:
      // NOT needs a space before its operand, while - and + print attached: -x prints "(-x)" and
      // NOT x prints "(NOT x)".
      return "(" + e.op + (e.op == "NOT" ? " " : "") + ToDialect(*e.args[0]) + ")";
    case ExprKind::Binary:
      // Every binary node is parenthesised, so a + b * c, parsed as a + (b * c), prints "(a + (b *
      // c))" and reparses to the same tree.
      return "(" + ToDialect(*e.args[0]) + " " + e.op + " " + ToDialect(*e.args[1]) + ")";
    case ExprKind::Function: {
      std::string out = e.text + "(";
      // COUNT(*) and COUNT(DISTINCT x) share this path: star prints *, and distinct prints a
      // prefix before the arguments.
      if (e.star) out += "*";
      if (e.distinct) out += "DISTINCT ";
      for (std::size_t i = 0; i < e.args.size(); ++i) out += (i ? ", " : "") + ToDialect(*e.args[i]);
      return out + ")";
    }
    case ExprKind::Cast: return "CAST(" + ToDialect(*e.args[0]) + " AS " + e.text + ")";
    case ExprKind::Case: {
      std::string out = "CASE";
      if (e.operand) out += " " + ToDialect(*e.operand);
      // args alternates WHEN and THEN, so with four args the pairs are (0,1) and (2,3).
      for (std::size_t i = 0; i + 1 < e.args.size(); i += 2)
        out += " WHEN " + ToDialect(*e.args[i]) + " THEN " + ToDialect(*e.args[i + 1]);
      if (e.elseExpr) out += " ELSE " + ToDialect(*e.elseExpr);
      return out + " END";
    }
    case ExprKind::IsNull:
      return "(" + ToDialect(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case ExprKind::In: {
      std::string out = "(" + ToDialect(*e.args[0]) + (e.negated ? " NOT IN (" : " IN (");
      // A subquery prints in place of the list; args[0] is the tested value, so a list starts at
      // args[1].
      if (e.select) {
        out += ToDialect(*e.select);
      } else {
        for (std::size_t i = 1; i < e.args.size(); ++i) out += (i > 1 ? ", " : "") + ToDialect(*e.args[i]);
      }
      // The first ')' closes the list and the second closes the predicate, as in "(x IN (1, 2))".
      return out + "))";
    }
    case ExprKind::Between:
      return "(" + ToDialect(*e.args[0]) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") +
             ToDialect(*e.args[1]) + " AND " + ToDialect(*e.args[2]) + ")";
    case ExprKind::Like:
      return "(" + ToDialect(*e.args[0]) + (e.negated ? " NOT LIKE " : " LIKE ") + ToDialect(*e.args[1]) + ")";
    case ExprKind::Subquery: return "(" + ToDialect(*e.select) + ")";
    case ExprKind::Exists: return "EXISTS (" + ToDialect(*e.select) + ")";
  }
  return "";
}

std::string ToDialect(const Select& s) {
  std::string out;
  for (std::size_t i = 0; i < s.cores.size(); ++i) {
    // compounds[i-1] joins core i-1 to core i, so n cores use n-1 compound words.
    if (i) out += " " + s.compounds[i - 1] + " ";
    out += Core(s.cores[i]);
  }
  // ORDER BY belongs to the whole compound query, so it prints once, after the last core.
  if (!s.orderBy.empty()) {
    out += " ORDER BY ";
    for (std::size_t i = 0; i < s.orderBy.size(); ++i)
      out += (i ? ", " : "") + ToDialect(*s.orderBy[i].expr) + (s.orderBy[i].desc ? " DESC" : "");
  }
  return out;
}

std::string ToDialect(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Select: return ToDialect(*s.select);
    case StmtKind::Insert: {
      std::string out = "INSERT INTO " + DialectName(s.table);
      if (!s.columns.empty()) {
        out += " (";
        for (std::size_t i = 0; i < s.columns.size(); ++i) out += (i ? ", " : "") + DialectName(s.columns[i]);
        out += ")";
      }
      // INSERT ... SELECT prints its query in place of a VALUES list.
      if (s.select) return out + " " + ToDialect(*s.select);
      out += " VALUES ";
      for (std::size_t r = 0; r < s.values.size(); ++r) {
        // Each VALUES row is a parenthesised list, and rows are separated by ", ".
        out += r ? ", (" : "(";
        for (std::size_t i = 0; i < s.values[r].size(); ++i) out += (i ? ", " : "") + ToDialect(*s.values[r][i]);
        out += ")";
      }
      return out;
    }
    case StmtKind::Update: {
      std::string out = "UPDATE " + DialectName(s.table);
      if (!s.alias.empty()) out += " " + DialectName(s.alias);
      out += " SET ";
      for (std::size_t i = 0; i < s.sets.size(); ++i) {
        const SetItem& it = s.sets[i];
        // A qualified SET target prints as q.col, with each part through DialectName.
        out += (i ? ", " : "") + (it.qualifier.empty() ? "" : DialectName(it.qualifier) + ".") +
               DialectName(it.name) + " = " + ToDialect(*it.value);
      }
      if (!s.from.empty()) out += " FROM " + Tables(s.from);
      if (s.where) out += " WHERE " + ToDialect(*s.where);
      return out;
    }
    case StmtKind::Delete: {
      std::string out = "DELETE FROM " + DialectName(s.table);
      if (!s.alias.empty()) out += " " + DialectName(s.alias);
      if (s.where) out += " WHERE " + ToDialect(*s.where);
      return out;
    }
    case StmtKind::CreateTable: {
      std::string out = "CREATE TABLE " + DialectName(s.table) + " (";
      for (std::size_t i = 0; i < s.columnDefs.size(); ++i)
        out += (i ? ", " : "") + DialectName(s.columnDefs[i].name) + " " + s.columnDefs[i].type;
      return out + ")";
    }
    case StmtKind::DropTable:
      return std::string("DROP TABLE ") + (s.ifExists ? "IF EXISTS " : "") + DialectName(s.table);
    case StmtKind::Declare: {
      std::string out = "DECLARE ";
      for (std::size_t i = 0; i < s.columnDefs.size(); ++i)
        out += (i ? ", " : "") + DialectName(s.columnDefs[i].name) + " " + s.columnDefs[i].type;
      return out;
    }
    case StmtKind::Assign:
      // Assign keeps the variable name in table; setKeyword records whether SET was written.
      return (s.setKeyword ? "SET " : "") + DialectName(s.table) + " = " + ToDialect(*s.value);
    case StmtKind::Try:
      // catchName prints verbatim; it defaults to ALL.
      return "TRY" + Block(s.body) + " CATCH " + s.catchName + Block(s.handler) + " END TRY";
  }
  return "";
}

std::string ToDialect(const Script& s) {
  std::string out;
  // Each top-level statement ends with ";\n"; statements inside TRY use Block's spacing instead.
  for (const auto& st : s.statements) out += ToDialect(*st) + ";\n";
  return out;
}

}  // namespace quorvane::db::sql
