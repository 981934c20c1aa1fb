// Translation: what a backend printer makes of one resolved statement.
//
// One dialect statement may become several backend statements (SELECT ... INTO is a
// CREATE TABLE and an INSERT). Values are never spliced into the text: literals and
// script variables become bound parameters, each with the conversion the statement's
// context asks for (a date literal compared with a date column is bound as ISO text),
// so that a later script of the same shape reuses the translation with its own values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql/Ast.h"
#include "db/sql/Resolver.h"

namespace quorvane::db::sql {

enum class ParamConversion {
  None,
  Date,   // text 'mm/dd/yyyy', 'm/d/yyyy' or ISO -> ISO text; anything else is an error
  Glob,   // a LIKE pattern, without its trailing blanks -> the backend's pattern (BackendPrinter::LikePattern)
  RTrim,  // text stored into a text column loses its trailing blanks
};

struct Param {
  bool variable = false;  // else a literal of the script
  int slot = -1;          // literal: index among the script's literal tokens
  std::string name;       // variable: folded name
  ParamConversion conversion = ParamConversion::None;
};

struct BackendStatement {
  std::string sql;
  std::vector<Param> params;  // params[i] binds ?(i+1)
};

struct Translation {
  std::vector<BackendStatement> statements;
  bool returnsRows = false;   // the last statement's rows are the statement's result
  bool writes = false;        // may change the database (hooks run around it)
  bool changesSchema = false; // creates or drops a table
  std::string schemaTable;    // the table it creates or drops
  // CREATE TABLE / SELECT ... INTO: the structure of the new table, in the form
  // TableStructure gives; DROP TABLE: empty.
  std::string createdStructure;
  bool dropIfExists = false;
  // Literals printed into the text (a column position in ORDER BY): slot and value. The
  // translation serves a later script of the same shape only when these are equal.
  std::vector<std::pair<int, std::string>> inlineLiterals;
  std::vector<NamedType> outputs;
  // Columns of temporary tables that correlated subqueries look rows up by; the
  // interpreter indexes them before running, so that an UPDATE setting every row from
  // (SELECT .. FROM #t A WHERE outer.key = A.key) does not scan #t once per row.
  std::vector<std::pair<std::string, std::string>> lookupIndexes;  // table, column
  Resolution resolution;
};

// A printer turns resolved statements into one backend's SQL. The parser and resolver
// know nothing of the backend; each backend has its printer beside it (SQLite's in
// db/sqlite/SqlitePrinter.h) and hands it out with Database::MakeEnginePrinter.
class BackendPrinter {
 public:
  virtual ~BackendPrinter() = default;
  virtual Translation Print(const Stmt& stmt, Resolution resolution) = 0;
  // What a LIKE pattern (% and _, without its trailing blanks) binds as, for the SQL
  // this printer writes for LIKE (ParamConversion::Glob); letter case counts.
  virtual std::string LikePattern(std::string_view pattern) const = 0;
  // The temporary table NAME ("#t") as statements of this backend reach it.
  virtual std::string TempTable(const std::string& name) const = 0;
  // The statement that indexes COLUMN of the temporary table TABLE for the lookups of
  // correlated subqueries (Translation::lookupIndexes), if it has no such index yet.
  virtual std::string LookupIndex(const std::string& table, const std::string& column) const = 0;
};

// A table's name and its columns with their declared types, as one comparable text.
std::string TableStructure(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns);

}  // namespace quorvane::db::sql
