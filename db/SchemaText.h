// SchemaText: the database schema (db/schema.sql) compiled into the programs, and its
// statements taken apart.
//
// SchemaSql() is the file's text as it was at build time. SchemaStatements() runs it
// once in an in-memory database and hands back each CREATE statement as SQLite stored
// it, tables first (in schema order) and indexes after, so that a bulk fill can create
// the tables, load the rows and build the indexes last.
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

// Throws DatabaseError when the schema text does not run.
SchemaParts SchemaStatements();

}  // namespace quorvane::db
