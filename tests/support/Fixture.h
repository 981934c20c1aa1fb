// Fixture: a temporary database with the full schema, filled with only the rows a
// test case needs.
//
//   Fixture db;                                   // new file from db/schema.sql
//   db.Insert("Order", {{"Order", 1}, {"Unit", "Feet"}, {"Across", 3}});
//   EXPECT_EQ(db.Scalar("SELECT Totproduct FROM \"Order\"").Real(), 333.3);
//
// Column names in Insert are matched by the database (any letter case); unnamed
// columns stay null. The file is removed when the fixture goes away.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/Value.h"
#include "db/sqlite/SqliteDatabase.h"

namespace quorvane::testing {

using Row = std::vector<std::pair<std::string, db::Value>>;

class Fixture {
 public:
  // A new database with the whole schema; SCHEMA_SQL overrides db/schema.sql.
  Fixture();
  explicit Fixture(const std::string& schemaSql);
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  const std::string& Path() const { return path_; }
  // A direct handle for setting up and checking; separate from the run's connection.
  db::SqliteDatabase& Db() { return *db_; }

  void Insert(const std::string& table, const Row& row);
  void Exec(const std::string& sql);
  // The first column of the first row of SQL (null when no row).
  db::Value Scalar(const std::string& sql);
  // Every row of SQL.
  std::vector<std::vector<db::Value>> Rows(const std::string& sql);

  // The text of db/schema.sql.
  static std::string SchemaText();

 private:
  void Create(const std::string& schemaSql);
  std::string path_;
  std::unique_ptr<db::SqliteDatabase> db_;
};

}  // namespace quorvane::testing
