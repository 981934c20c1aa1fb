#include "db/Dialect.h"

#include "db/TrailingBlanks.h"

namespace quorvane::db {

std::string Dialect::TextRule(std::string sql, ColumnType type) const {
  if (!FollowsTextRule(type.kind)) return sql;
  return textRulePrefix + sql + textRuleSuffix;
}

std::string Dialect::TextEquals(const std::string& column, ColumnType type, bool bytewise,
                                const std::string& value) const {
  std::string sql = TextRule(column, type) + " = " + (textRuleOnBothSides ? TextRule(value, type) : value);
  if (!bytewise || !FollowsTextRule(type.kind)) return sql;
  return sql + " AND " + TextRange(column, value);
}

}  // namespace quorvane::db
