#include "tests/support/Fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/sqlite/SqliteStatement.h"

namespace quorvane::testing {

std::string Fixture::SchemaText() {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/db/schema.sql");
  if (!in) throw std::runtime_error("cannot read db/schema.sql");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Fixture::Fixture() { Create(SchemaText()); }
Fixture::Fixture(const std::string& schemaSql) { Create(schemaSql); }

void Fixture::Create(const std::string& schemaSql) {
  std::string pattern = "/tmp/quorvane-test-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  path_ = pattern;
  std::remove(path_.c_str());
  path_ += ".db";
  db_ = std::make_unique<db::SqliteDatabase>(path_, db::SqliteDatabase::Mode::Create);
  // A test database need not survive a power cut: a sync per CREATE would make every
  // case slow. (The schema text may open its own transaction, so none is opened here.)
  db_->Exec("PRAGMA synchronous = OFF");
  db_->Exec(schemaSql);
}

Fixture::~Fixture() {
  db_.reset();
  std::remove(path_.c_str());
  std::remove((path_ + "-wal").c_str());
  std::remove((path_ + "-shm").c_str());
  std::remove((path_ + "-journal").c_str());
  std::remove((path_ + ".lock").c_str());
}

void Fixture::Insert(const std::string& table, const Row& row) {
  std::string cols, params;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) {
      cols += ", ";
      params += ", ";
    }
    cols += "\"" + row[i].first + "\"";
    params += "?" + std::to_string(i + 1);
  }
  db::SqliteStatement st(*db_, "INSERT INTO \"" + table + "\" (" + cols + ") VALUES (" + params + ")");
  for (size_t i = 0; i < row.size(); ++i) st.Bind(static_cast<int>(i + 1), row[i].second);
  st.Run();
}

void Fixture::Exec(const std::string& sql) { db_->Exec(sql); }

db::Value Fixture::Scalar(const std::string& sql) {
  db::SqliteStatement st(*db_, sql);
  if (!st.Step()) return db::Value();
  return st.Column(0);
}

std::vector<std::vector<db::Value>> Fixture::Rows(const std::string& sql) {
  db::SqliteStatement st(*db_, sql);
  std::vector<std::vector<db::Value>> rows;
  while (st.Step()) {
    std::vector<db::Value> r;
    for (int i = 0; i < st.ColumnCount(); ++i) r.push_back(st.Column(i));
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace quorvane::testing
