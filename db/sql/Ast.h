// Ast: the syntax tree of a dialect script.
//
// The parser builds it, the resolver annotates it (the kind of every expression and
// what each name refers to) and a backend printer turns it into that backend's SQL.
// Every node prints itself back as dialect text (ToDialect), so parse -> print -> parse
// gives the same tree. Literal nodes carry a slot: the index of their token among the
// script's literals, so a translation can bind the values of a later script of the
// same shape instead of being made again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/ColumnKind.h"

namespace quorvane::db::sql {

struct Select;

enum class ExprKind {
  Literal,   // number, 'text', NULL, TRUE, FALSE
  Column,    // [qualifier.]name: a column, a script variable or an output alias
  Unary,     // op: "-", "+", "NOT"
  Binary,    // op: arithmetic, comparison, "AND", "OR", "||"
  Function,  // name(args), name(*), name(DISTINCT x); IIF is a function here
  Cast,      // CAST(arg AS typeName)
  Case,      // CASE [operand] WHEN .. THEN .. [ELSE ..] END; args = when, then, when, then...
  IsNull,    // arg IS [NOT] NULL
  In,        // arg [NOT] IN (list) or IN (subquery)
  Between,   // arg [NOT] BETWEEN args[1] AND args[2]
  Like,      // arg [NOT] LIKE pattern
  Subquery,  // (SELECT ...)
  Exists,    // EXISTS (SELECT ...)
};

enum class LiteralKind { Integer, Real, String, Null, True, False };

// What a Column node was resolved to.
enum class RefKind { Unresolved, Column, Variable, OutputAlias, RowId };

struct Expr {
  ExprKind kind = ExprKind::Literal;
  int line = 0, column = 0;  // position of the node's first token
  int height = 1;            // levels of the tree from this node down (the parser bounds it)

  LiteralKind literal = LiteralKind::Null;
  std::string text;  // literal value as written; function name; cast type name
  int slot = -1;     // index among the script's literal tokens, -1 for keywords

  std::string qualifier, name;  // Column
  std::string op;               // Unary, Binary (upper case)
  bool negated = false;         // NOT IN, NOT BETWEEN, NOT LIKE, IS NOT NULL
  bool star = false;            // COUNT(*)
  bool distinct = false;        // COUNT(DISTINCT x)

  std::vector<std::unique_ptr<Expr>> args;
  std::unique_ptr<Expr> operand;   // CASE operand
  std::unique_ptr<Expr> elseExpr;  // CASE ELSE
  std::unique_ptr<Select> select;  // Subquery, Exists, In (subquery)

  // Filled by the resolver.
  ColumnType type;
  RefKind ref = RefKind::Unresolved;
  std::string refTable;   // alias the column is reached through, as the printer emits it
  std::string refColumn;  // stored column name, variable name (folded) or alias
  bool bytewiseText = false;  // a stored text column whose collation counts trailing blanks
  bool leadsIndexColumns = false;  // an index of its table holds further columns after it
};
using ExprPtr = std::unique_ptr<Expr>;

enum class JoinKind { First, Inner, Left, Cross };

struct TableRef {
  JoinKind join = JoinKind::First;
  std::string name;                // table name as written ("#Aging" for a temporary table)
  std::unique_ptr<Select> derived; // (SELECT ...) alias
  std::string alias;               // as written; empty when none
  ExprPtr on;
};

struct SelectItem {
  ExprPtr expr;          // null for * and q.*
  std::string alias;
  bool star = false;
  std::string starQualifier;
  std::vector<ExprPtr> expansion;  // filled by the resolver: the columns a star stands for
};

struct OrderItem {
  ExprPtr expr;
  bool desc = false;
};

struct SelectCore {
  bool distinct = false;
  std::int64_t top = -1;  // SELECT TOP n: at most n rows of the whole query (first core only); -1 none
  std::vector<SelectItem> items;
  std::string into;  // SELECT ... INTO name
  std::vector<TableRef> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
};

struct Select {
  std::vector<SelectCore> cores;       // more than one for UNION / EXCEPT / INTERSECT
  std::vector<std::string> compounds;  // between cores: "UNION", "UNION ALL", ...
  std::vector<OrderItem> orderBy;
};

enum class StmtKind { Select, Insert, Update, Delete, CreateTable, DropTable, Declare, Assign, Try };

struct ColumnDef {
  std::string name;
  std::string type;  // declared type as written, e.g. "CHAR(25)" or "MONEY"
};

struct SetItem {
  std::string qualifier, name;
  ExprPtr value;
};

struct Stmt {
  StmtKind kind = StmtKind::Select;
  int number = 0;                            // 1-based, in script order (TRY blocks excluded)
  std::size_t firstToken = 0, endToken = 0;  // token range of the statement's text

  std::unique_ptr<Select> select;  // Select; Insert ... SELECT
  std::string table;               // Insert, Update (target as written), Delete, Create, Drop
  std::string alias;               // Update/Delete: alias written after the table name
  std::vector<std::string> columns;         // Insert column list
  std::vector<std::vector<ExprPtr>> values;  // Insert VALUES rows
  std::vector<SetItem> sets;                 // Update
  std::vector<TableRef> from;                // Update ... FROM
  ExprPtr where;                             // Update, Delete
  std::vector<ColumnDef> columnDefs;         // Create; Declare (name, type)
  bool ifExists = false;                     // DROP TABLE IF EXISTS
  ExprPtr value;                             // Assign
  bool setKeyword = false;                   // Assign written with SET
  std::vector<std::unique_ptr<Stmt>> body;     // Try
  std::vector<std::unique_ptr<Stmt>> handler;  // Try: statements after CATCH ALL
  std::string catchName = "ALL";
};
using StmtPtr = std::unique_ptr<Stmt>;

struct Script {
  std::vector<StmtPtr> statements;
  int statementCount = 0;  // numbered statements, TRY blocks excluded
  // Number tokens that are part of the structure, not values (the 5 of CHAR(5)): a
  // script of the same shape shares this tree only when these are equal.
  std::vector<std::size_t> structuralTokens;
};

// Dialect text of a node; literals print their written value.
std::string ToDialect(const Expr& e);
std::string ToDialect(const Select& s);
std::string ToDialect(const Stmt& s);
std::string ToDialect(const Script& s);

// A name as the dialect writes it: bare when it is a plain word, else "quoted".
std::string DialectName(const std::string& name);

// True for names of temporary tables ("#Aging").
inline bool IsTempName(const std::string& name) { return !name.empty() && name[0] == '#'; }

}  // namespace quorvane::db::sql
