#include "db/SchemaText.h"

#include <cctype>

#include "db/Catalog.h"
#include "db/DatabaseError.h"

namespace quorvane::db {
namespace {

// The position after the comment or quoted part that starts at AT in SQL, or AT when
// none starts there.
std::size_t SkipCommentOrQuoted(std::string_view sql, std::size_t at) {
  if (sql.compare(at, 2, "--") == 0) {
    const std::size_t end = sql.find('\n', at);
    return end == std::string_view::npos ? sql.size() : end + 1;
  }
  if (sql.compare(at, 2, "/*") == 0) {
    const std::size_t end = sql.find("*/", at + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
  }
  const char c = sql[at];
  if (c != '\'' && c != '"') return at;
  // A doubled quote inside is two quoted parts in a row: the same statement.
  const std::size_t end = sql.find(c, at + 1);
  return end == std::string_view::npos ? sql.size() : end + 1;
}

bool StartsWithWords(std::string_view statement, std::string_view words) {
  return statement.size() >= words.size() && NamesEqual(statement.substr(0, words.size()), words);
}

}  // namespace

SchemaParts SplitSchema(std::string_view sql) {
  SchemaParts parts;
  std::size_t at = 0;
  while (at < sql.size()) {
    // Blanks and comments before a statement are not part of it.
    if (std::isspace(static_cast<unsigned char>(sql[at])) || sql[at] == ';') {
      ++at;
      continue;
    }
    if (sql.compare(at, 2, "--") == 0 || sql.compare(at, 2, "/*") == 0) {
      at = SkipCommentOrQuoted(sql, at);
      continue;
    }
    const std::size_t begin = at;
    std::size_t end = at;  // after the statement's last character that is not a blank
    while (at < sql.size() && sql[at] != ';') {
      const std::size_t next = SkipCommentOrQuoted(sql, at);
      if (next != at && sql[at] != '-' && sql[at] != '/') end = next;
      if (next == at && !std::isspace(static_cast<unsigned char>(sql[at]))) end = at + 1;
      at = next == at ? at + 1 : next;
    }
    const std::string statement(sql.substr(begin, end - begin));
    if (StartsWithWords(statement, "CREATE TABLE"))
      parts.tables.push_back(statement);
    else if (StartsWithWords(statement, "CREATE INDEX") || StartsWithWords(statement, "CREATE UNIQUE INDEX"))
      parts.indexes.push_back(statement);
    else
      throw DatabaseError("the schema holds a statement that creates no table or index: " + statement);
  }
  return parts;
}

SchemaParts SchemaStatements() { return SplitSchema(SchemaSql()); }

}  // namespace quorvane::db
