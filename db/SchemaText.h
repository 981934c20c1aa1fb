// SchemaText: the database schema (db/schema.sql) compiled into the programs, and its
// statements taken apart.
//
// SchemaSql() is the file's text as it was at build time. SchemaStatements() hands
// back each CREATE statement of it, from its CREATE to before its semicolon (the text a
// database keeps of it), tables first (in schema order) and indexes after, so that a
// bulk fill can create the tables, load the rows and build the indexes last. The text
// is taken apart, not run: comments between statements are left out, quoted names and
// texts and comments may hold semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::db {

std::string_view SchemaSql();

struct SchemaParts {
  std::vector<std::string> tables;   // CREATE TABLE statements
  std::vector<std::string> indexes;  // CREATE INDEX statements
};

// The statements of SchemaSql(). Throws DatabaseError on a statement that creates
// neither a table nor an index.
SchemaParts SchemaStatements();
// The statements of the schema text SQL, as SchemaStatements() takes them apart.
SchemaParts SplitSchema(std::string_view sql);

}  // namespace quorvane::db
