#include "tests/support/PgTestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "db/DatabaseUri.h"

namespace quorvane::testing {

db::Value ScalarOf(db::Database& db, const std::string& sql) {
  auto st = db.Prepare(sql);
  return st->Step() ? st->Column(0) : db::Value();
}

std::optional<std::string> PgTestUri() {
  const char* uri = std::getenv("QUORVANE_TEST_PG");
  if (!uri || !*uri) return std::nullopt;
  return std::string(uri);
}

PgTestDatabase::PgTestDatabase() {
  static std::atomic<int> counter{0};
  schema_ = "qvtest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  const std::string base = *PgTestUri();
  db::PostgresDatabase admin(base);
  admin.Exec("DROP SCHEMA IF EXISTS \"" + schema_ + "\" CASCADE; CREATE SCHEMA \"" + schema_ + "\"");
  uri_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
}

PgTestDatabase::~PgTestDatabase() {
  db_.reset();
  try {
    db::PostgresDatabase admin(*PgTestUri());
    admin.Exec("DROP SCHEMA IF EXISTS \"" + schema_ + "\" CASCADE");
  } catch (...) {
  }
}

db::PostgresDatabase& PgTestDatabase::Db() {
  if (!db_) db_ = std::make_unique<db::PostgresDatabase>(uri_);
  return *db_;
}

void PgTestDatabase::Connect(db::Connection& c) const {
  std::string error;
  c.SetDatabase(*db::ParseDatabaseUri(uri_, "", &error));
  c.Connect();
}

}  // namespace quorvane::testing
