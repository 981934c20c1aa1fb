// Dialect: what the layer relies on that differs between database backends.
//
// Each backend describes itself with one of these; the layer composes its SQL and
// guards its work by it instead of assuming one backend:
//  - failedStatementAbortsTransaction: when true, a guarded unit (a TRY block, the
//    per-order guard, a guarded open) must run under a savepoint and be rolled back
//    to it alone, or the whole open transaction is lost with the error;
//  - oneWriterExcludesAll: a write transaction locks out every other writer, so
//    grouped commits must leave gaps for them;
//  - nullsSortFirst: ascending order puts nulls before every value (the keyset
//    step spells its "after" test out accordingly);
//  - Parameter(n): how the n-th (1-based) bound parameter is written; typed
//    parameters: the backend needs each parameter's type (the engine's translation
//    carries it as ParamConversion);
//  - rowIdentity: the SQL expression that names a row (see RowId);
//  - temporary tables: a `#` table keeps its `#` in its quoted name, so it can never
//    hide or drop a permanent table of the same name;
//  - the words of the layer's own SQL: how a grouped transaction begins (and one
//    that reads from one snapshot), the text
//    rule (db/TrailingBlanks.h) as SQL, null-safe equality, the logical constants.
#pragma once

#include <string>

#include "db/ColumnKind.h"

namespace quorvane::db {

struct Dialect {
  bool failedStatementAbortsTransaction = false;
  bool oneWriterExcludesAll = true;
  bool nullsSortFirst = true;
  bool typedParameters = false;
  std::string rowIdentity;
  char parameterPrefix = '?';  // "?1", "$1"
  std::string beginWork = "BEGIN IMMEDIATE";
  // How a grouped transaction begins whose reads must all see one snapshot of the
  // database (Connection::SetSnapshotGroups); "" where beginWork's groups already do,
  // as nobody else can commit while one is open.
  std::string snapshotBeginWork = "";
  // The text rule around SQL "{}" (trailing blanks not counted, bytes in order).
  std::string textRulePrefix = "";
  std::string textRuleSuffix = " COLLATE RTRIM";
  // The rule applies to both sides of a comparison (a trimmed value); else the first
  // side's collation decides.
  bool textRuleOnBothSides = false;
  std::string isSame = " IS ";         // a = b, null equal to null
  std::string isDifferent = " IS NOT ";
  std::string trueSql = "1";
  std::string falseSql = "0";

  std::string Parameter(int n) const { return parameterPrefix + std::to_string(n); }
  // SQL compared and sorted by the text rule when TYPE is a text kind; SQL otherwise.
  std::string TextRule(std::string sql, ColumnType type) const;
  // SQL: COLUMN (of TYPE) equals VALUE by the text rule (see TextEquals in
  // TrailingBlanks.h for BYTEWISE).
  std::string TextEquals(const std::string& column, ColumnType type, bool bytewise, const std::string& value) const;
};

}  // namespace quorvane::db
