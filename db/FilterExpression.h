// FilterExpression: a table filter in the filter language, parsed and turned into SQL.
//
// The language: comparisons (=, <>, !=, <, <=, >, >=) between column names and
// literals (true, false, null, numbers, 'text' with '' for a quote), combined with
// and, or, not and parentheses; keywords and column names are case-insensitive.
// Null is a value here: "x = null" holds when x is null, and "x <> true" holds for
// false and for null (the SQL is IS / IS NOT). The ordered comparisons never hold
// for null. Texts compare without their trailing blanks. Literals become bound
// parameters and column names must resolve to the table's columns, so no text of the
// filter reaches the SQL unchecked.
// Errors (syntax, unknown column) throw DatabaseError naming the position or column.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnKind.h"
#include "db/Dialect.h"
#include "db/Value.h"

namespace quorvane::db {

struct FilterNode;

class FilterExpression {
 public:
  // A column of the filtered table: the SQL that names it and its kind.
  struct Column {
    std::string sql;  // quoted name, e.g. "OutSourced" in double quotes
    ColumnType type;
  };
  // Finds a column by the name the filter uses; nullopt when the table has none.
  using Resolver = std::function<std::optional<Column>(std::string_view name)>;

  struct Sql {
    std::string text;               // a boolean SQL expression with ?N parameters
    std::vector<Value> parameters;  // bound to ?first, ?first+1, ...
  };

  // Parses TEXT. Throws DatabaseError on a syntax error.
  static FilterExpression Parse(std::string_view text);

  FilterExpression(FilterExpression&&) noexcept;
  FilterExpression& operator=(FilterExpression&&) noexcept;
  ~FilterExpression();

  // The SQL form; parameters are numbered from FIRSTPARAMETER. Throws DatabaseError
  // for a column RESOLVE does not know or a literal that does not fit its column.
  // DIALECT: the backend's words (parameters, null-safe equality, the text rule).
  Sql ToSql(const Resolver& resolve, int firstParameter, const Dialect& dialect = Dialect{}) const;

 private:
  explicit FilterExpression(std::unique_ptr<FilterNode> root);
  std::unique_ptr<FilterNode> root_;
};

}  // namespace quorvane::db
