// PgTestDatabase: a schema of its own on the suite's private PostgreSQL cluster, for
// one test.
//
// The cluster's URI comes from QUORVANE_TEST_PG, which CTest sets for the tests
// registered with POSTGRES (tests/CMakeLists.txt). Without it a PostgreSQL test is
// skipped with a message (QUORVANE_REQUIRE_PG). Each PgTestDatabase makes a new schema
// and hands out a URI whose sessions resolve names in it, so tests that run at the
// same time never see each other's tables; the schema is dropped when it goes away.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/postgres/PostgresDatabase.h"

namespace quorvane::testing {

// The first column of the first row SQL gives on DB; null when it gives no row.
db::Value ScalarOf(db::Database& db, const std::string& sql);

// The cluster's URI, or nullopt when the tests run without one.
std::optional<std::string> PgTestUri();

#define QUORVANE_REQUIRE_PG()                                                                      \
  do {                                                                                             \
    if (!::quorvane::testing::PgTestUri())                                                         \
      GTEST_SKIP() << "QUORVANE_TEST_PG is not set: no PostgreSQL cluster for this test (ctest " \
                      "starts one)";                                                               \
  } while (0)

class PgTestDatabase {
 public:
  // REQUIRES: PgTestUri() has a value.
  PgTestDatabase();
  ~PgTestDatabase();
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  // A URI whose sessions work in this test's schema.
  const std::string& Uri() const { return uri_; }
  const std::string& Schema() const { return schema_; }
  // A session of this test (opened on first use) for setting up and checking.
  db::PostgresDatabase& Db();
  // Points the run's connection C at this test's schema and connects it.
  void Connect(db::Connection& c) const;

 private:
  std::string schema_;
  std::string uri_;
  std::unique_ptr<db::PostgresDatabase> db_;
};

}  // namespace quorvane::testing
