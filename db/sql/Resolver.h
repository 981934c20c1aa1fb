// Resolver: binds the names of a parsed statement and gives every expression its kind.
//
// Tables are looked up in the catalogue (temporary "#" tables first, as the database
// resolves them), columns without regard to letter case. An unqualified name is looked
// up in the innermost query first, then in the enclosing ones; within one query the
// tables are tried in the order of the FROM list and the first that has the column
// wins (the dialect's rule, which scripts such as the open-order valuation rely on for
// names like "unit" or "Lb"). A name that is no column is a script variable when one is
// declared, else an error. Kinds follow the dialect's rules (see KindOf* below).
//
// The resolver writes its findings into the nodes (Expr::type, ref, refTable,
// refColumn; SelectItem::expansion) and returns what the printer needs besides.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/ColumnKind.h"
#include "db/sql/Ast.h"

namespace quorvane::db {
class Catalog;
}

namespace quorvane::db::sql {

struct NamedType {
  std::string name;
  ColumnType type;
  bool bytewiseText = false;  // a stored text column whose collation counts trailing blanks
  bool leadsIndexColumns = false;  // ColumnInfo::leadsIndexColumns
};

// A table as a statement sees it: stored name and columns.
struct TableShape {
  std::string name;
  bool temporary = false;
  bool keyed = false;  // a stored table with the backend's row key (PrinterSpelling::KeyOf)
  std::vector<NamedType> columns;
  const NamedType* Find(const std::string& column) const;
};

struct Resolution {
  std::vector<NamedType> outputs;      // result columns of a SELECT (or SELECT ... INTO)
  TableShape target;                   // INSERT / UPDATE / DELETE target
  std::vector<std::string> insertColumns;  // stored names, in value order
  int targetInFrom = -1;               // UPDATE: index of the target among the FROM tables
  std::string targetAlias;             // UPDATE / DELETE: name the target is referred to by
  std::vector<std::string> tables;     // folded names of every table the statement reads or writes
};

// Variables of the script: folded name -> declared kind.
using VariableKinds = std::map<std::string, ColumnType>;

// Resolves STMT (not a TRY block). Throws DatabaseError for a missing table, column or
// function, or an unknown type name.
Resolution Resolve(Stmt& stmt, Catalog& catalog, const VariableKinds& variables);

// The kind a CAST or DECLARE type name stands for ("SQL_MONEY", "Integer", "Char(5)");
// Unknown when the name is not one the dialect knows.
ColumnType TypeFromName(const std::string& typeName);

// The kind of the value of an arithmetic or choice of kinds A and B (see the .cpp).
ColumnType CommonKind(const std::vector<const Expr*>& exprs);

}  // namespace quorvane::db::sql
