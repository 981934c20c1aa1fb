// SqliteDatabase: an open SQLite database handle, owned.
//
// Every handle is opened with double-quoted string literals switched off (a misspelt
// "Column" must be an error, never the text 'Column'), extended result codes on and a
// busy timeout, so that a short lock held by another program is waited out rather
// than failing the run. Errors throw DatabaseError with SQLite's message and code.
// Not thread-safe; one handle belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/Database.h"

struct sqlite3;

namespace quorvane::db {

class SqliteStatementObserver;

class SqliteDatabase final : public Database {
 public:
  enum class Mode { ReadWrite, ReadOnly, Create };

  // Opens PATH. ReadWrite and ReadOnly never create a file: a missing database is a
  // DatabaseError. Create makes a new file (or opens an existing one).
  SqliteDatabase(const std::string& path, Mode mode, int busyTimeoutMs = 10000);
  ~SqliteDatabase() override;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }

  // Runs one or more statements that return no rows. Throws on error.
  void Exec(std::string_view sql) override;
  std::unique_ptr<Statement> Prepare(std::string_view sql) override;
  const Dialect& GetDialect() const override;
  std::unique_ptr<sql::BackendPrinter> MakeEnginePrinter() override;
  std::unique_ptr<CatalogSource> MakeCatalogSource() override;
  std::unique_ptr<ChangeTracker> MakeChangeTracker() override;
  // Tests each value's storage class and text form (SqliteValueScan.cpp).
  void ScanValuesNotOfKind(const std::string& table, const std::vector<ColumnInfo>& columns,
                           const ValueNotOfKind& found) override;
  // Only in write-ahead-log mode: a reader in rollback-journal mode would hold off
  // the writer's commits.
  bool BeginSnapshotRead() override;
  void Interrupt() override;
  // With SQLite's online backup, page by page in one step, so the copy is one
  // consistent state (what others committed before it began) with every row number
  // unchanged (VACUUM INTO would renumber the rows of tables without an INTEGER
  // PRIMARY KEY, and the change list names rows by their number).
  DatabaseUri CopyInto(const std::string& file) override;
  // No rollback journal and no syncs (a failed load cannot be rolled back: the caller
  // removes the file), a page cache of 256 MB and temporaries in memory.
  void BeginDisposableLoad() override;
  // By the index's own collation of each key column (PRAGMA index_xinfo).
  std::vector<std::string> IndexColumnsOutsideTextRule(const std::string& index) override;

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t Changes() const override;
  // True when no transaction is open.
  bool AutoCommit() const override;

  // The last error message of the handle.
  std::string ErrorMessage() const;

  // Tells OBSERVER (or nobody, with nullptr) of every statement prepared, started,
  // failed and finalized from now on. The observer outlives its registration.
  void SetStatementObserver(SqliteStatementObserver* observer) { observer_ = observer; }
  SqliteStatementObserver* StatementObserver() const { return observer_; }

 private:
  sqlite3* db_ = nullptr;
  SqliteStatementObserver* observer_ = nullptr;
  std::string path_;
};

}  // namespace quorvane::db
