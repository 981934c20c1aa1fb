/*
 * Picks the backend from the URI's scheme. A postgresql URI goes to a PostgreSQL session opened
 * from the original URI text; any other scheme is opened as an SQLite file at the URI's path. The
 * run lock, the change recorder and the schema statements follow the same split. TablesMadeBy
 * reads its table list from a throwaway in-memory database.
 */
#include "db/DatabaseFactory.h"

#include <cstdio>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/RunLock.h"
#include "db/SchemaText.h"
#include "db/postgres/PostgresChangeRecorder.h"
#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresRunLock.h"
#include "db/postgres/PostgresSchema.h"
#include "db/sqlite/SqliteChangeRecorder.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteSession.h"

namespace quorvane::db {

namespace {

std::unique_ptr<Database> OpenPostgres(const DatabaseUri& uri, OpenMode mode) {
  auto db = std::make_unique<PostgresDatabase>(uri.original);
  // Read-only on a server is a session default, so it covers every later transaction; the other
  // modes leave the session as opened.
  if (mode == OpenMode::ReadOnly) db->Exec("SET default_transaction_read_only = on");
  return db;
}

struct FileRunLock final : HeldRunLock {
  explicit FileRunLock(const std::string& path) : lock(path) {}
  RunLock lock;
};

// The session goes after the lock: the lock is released while the session lives.
struct SessionRunLock final : HeldRunLock {
  // Members are built in declaration order, so the session exists before the lock is taken on it.
  explicit SessionRunLock(const DatabaseUri& uri) : session(uri.original), lock(session) {}
  PostgresDatabase session;
  PostgresRunLock lock;
};

}  // namespace

std::unique_ptr<Database> OpenDatabase(const DatabaseUri& uri, OpenMode mode) {
  if (uri.scheme == DatabaseUri::Scheme::Postgresql) return OpenPostgres(uri, mode);
  switch (mode) {
    case OpenMode::Run: return OpenSqliteForRun(uri.path);
    case OpenMode::ReadOnly: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::ReadOnly);
    case OpenMode::ReadWrite: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::ReadWrite);
    case OpenMode::Create: return std::make_unique<SqliteDatabase>(uri.path, SqliteDatabase::Mode::Create);
  }
  // Reached only for a value outside the four enumerators, for example one made by a cast.
  throw DatabaseError("unknown open mode");
}

std::unique_ptr<Database> OpenScratchDatabase() {
  // SQLite's ":memory:" name gives a private database that is gone when closed.
  return std::make_unique<SqliteDatabase>(":memory:", SqliteDatabase::Mode::Create);
}

std::vector<TableInfo> TablesMadeBy(std::string_view schemaSql) {
  const std::unique_ptr<Database> reference = OpenScratchDatabase();
  reference->Exec(schemaSql);
  Catalog catalog(*reference);
  std::vector<TableInfo> tables;
  // The names come from the same catalogue, so FindTable is expected to find each one; the order
  // is the order TableNames gives.
  for (const std::string& name : catalog.TableNames()) tables.push_back(*catalog.FindTable(name));
  return tables;
}

DatabaseUri SqliteUri(const std::string& path) {
  DatabaseUri uri;
  uri.scheme = DatabaseUri::Scheme::Sqlite;
  uri.path = path;
  uri.original = "sqlite:" + path;
  return uri;
}

void RemoveSqliteFiles(const std::string& path) {
  // std::remove's result is ignored, so side files that are missing are skipped without error.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

std::vector<std::string> SchemaStatementsFor(const DatabaseUri& uri, const std::vector<TableInfo>& tables) {
  // On SQLite the tables argument is unused: the whole schema text is one statement. On a server
  // with 3 tables and 2 indexes, the result is 5 statements, tables first.
  if (uri.scheme != DatabaseUri::Scheme::Postgresql) return {std::string(SchemaSql())};
  PostgresSchemaSql schema = PostgresSchemaFor(tables);
  std::vector<std::string> statements = std::move(schema.tables);
  statements.insert(statements.end(), schema.indexes.begin(), schema.indexes.end());
  return statements;
}

std::unique_ptr<HeldRunLock> TakeRunLock(const DatabaseUri& uri) {
  if (uri.scheme == DatabaseUri::Scheme::Postgresql) return std::make_unique<SessionRunLock>(uri);
  return std::make_unique<FileRunLock>(uri.path);
}

std::unique_ptr<ChangeRecorder> MakeChangeRecorder(const DatabaseUri& uri, ChangeListSettings settings) {
  if (uri.scheme == DatabaseUri::Scheme::Postgresql)
    return std::make_unique<PostgresChangeRecorder>(std::move(settings));
  return std::make_unique<SqliteChangeRecorder>(std::move(settings));
}

}  // namespace quorvane::db
