#include "db/DatabaseFactory.h"

#include "db/DatabaseError.h"
#include "db/sqlite/SqliteChangeRecorder.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteSession.h"

namespace quorvane::db {

namespace {

[[noreturn]] void NoBackend(const DatabaseUri& uri) {
  throw DatabaseError("database " + uri.Display() + ": PostgreSQL is not supported by this build");
}

}  // namespace

std::unique_ptr<Database> OpenDatabase(const DatabaseUri& uri, OpenMode mode) {
  if (uri.scheme != DatabaseUri::Scheme::Sqlite) NoBackend(uri);
  switch (mode) {
    case OpenMode::Run: return OpenSqliteForRun(uri.path);
    case OpenMode::ReadOnly: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::ReadOnly);
    case OpenMode::ReadWrite: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::ReadWrite);
    case OpenMode::Create: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::Create);
  }
  throw DatabaseError("unknown open mode");
}

std::unique_ptr<Database> OpenScratchDatabase() {
  return std::make_unique<SqliteDatabase>(":memory:", SqliteDatabase::Mode::Create);
}

DatabaseUri SqliteUri(const std::string& path) {
  DatabaseUri uri;
  uri.scheme = DatabaseUri::Scheme::Sqlite;
  uri.path = path;
  uri.original = "sqlite:" + path;
  return uri;
}

std::unique_ptr<ChangeRecorder> MakeChangeRecorder(const DatabaseUri& uri, ChangeListSettings settings) {
  if (uri.scheme != DatabaseUri::Scheme::Sqlite) NoBackend(uri);
  return std::make_unique<SqliteChangeRecorder>(std::move(settings));
}

}  // namespace quorvane::db
