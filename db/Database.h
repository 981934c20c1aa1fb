// Database: an open database of one backend, as the data-access layer uses it.
//
// The layer above (Connection, Table, Query) prepares statements through it and
// reads what the backend is like from its Dialect; it never names the backend's own
// types. A backend provides: statements prepared from SQL text in its dialect,
// one-shot execution, the rows changed by the last write, whether a transaction is
// open, and its Dialect; and the parts the layer builds on it: the printer of the
// dialect engine (with the functions its SQL calls), the catalogue source and the
// change tracker of kept reads. Opened by OpenDatabase (DatabaseFactory.h). Not
// thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/Dialect.h"
#include "db/Statement.h"

namespace quorvane::db {

class CatalogSource;
class ChangeTracker;
namespace sql {
class BackendPrinter;
}

class Database {
 public:
  virtual ~Database() = default;

  // Prepares SQL; throws DatabaseError (with the text) when the backend refuses it.
  virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;
  // Runs one or more statements that return no rows. Throws on error.
  virtual void Exec(std::string_view sql) = 0;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  virtual std::int64_t Changes() const = 0;
  // True when no transaction is open.
  virtual bool AutoCommit() const = 0;
  // What the layer must know of this backend's SQL and transactions.
  virtual const Dialect& GetDialect() const = 0;

  // The dialect engine's printer for this backend's SQL (db/sql/Translation.h). The
  // functions that SQL calls are available on this database once it returns.
  virtual std::unique_ptr<sql::BackendPrinter> MakeEnginePrinter() = 0;
  // Where the catalogue of this database is read from (CatalogSource.h).
  virtual std::unique_ptr<CatalogSource> MakeCatalogSource() = 0;
  // What tells kept reads that a table may have changed (ChangeTracker.h); destroyed
  // before this database.
  virtual std::unique_ptr<ChangeTracker> MakeChangeTracker() = 0;
};

}  // namespace quorvane::db
