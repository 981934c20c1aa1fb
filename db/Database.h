// Database: an open database of one backend, as the data-access layer uses it.
//
// The layer above (Connection, Table, Query) prepares statements through it and
// reads what the backend is like from its Dialect; it never names the backend's own
// types. A backend provides: statements prepared from SQL text in its dialect,
// one-shot execution, the rows changed by the last write, whether a transaction is
// open, and its Dialect; and the parts the layer builds on it: the printer of the
// dialect engine (with the functions its SQL calls), the catalogue source and the
// change tracker of kept reads. Opened by OpenDatabase (DatabaseFactory.h). Not
// thread-safe (Interrupt aside).
//
// The run's checks, the dry run and the tools ask for a few operations more; their
// defaults are what a server database with typed columns and no file of its own does:
// no value of another kind to find, no snapshot read beside the run (the check runs at
// once), no interrupt, no private copy for a dry run (refused with a message), no
// session set-up for loading a new database, and no index ordered other than by the
// text rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/DatabaseUri.h"
#include "db/Dialect.h"
#include "db/RowId.h"
#include "db/Statement.h"
#include "db/TableInfo.h"

namespace quorvane::db {

class BulkInsert;
class CatalogSource;
class ChangeTracker;
class DatabaseError;
class WriteCapture;
namespace sql {
class BackendPrinter;
}

// A stored value not in the form its column's kind allows (see ValueCheck.h): the row
// it is in, the column's index in the list scanned, and the value.
using ValueNotOfKind = std::function<void(RowId row, std::size_t column, const Value& value)>;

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
  // True while the open transaction can only be rolled back: an error aborted it (a
  // backend whose Dialect says failedStatementAbortsTransaction).
  virtual bool TransactionFailed() const { return false; }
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
  // A load of whole rows into TABLE's COLUMNS (BulkInsert.h); by default a prepared
  // INSERT per row.
  virtual std::unique_ptr<BulkInsert> BeginBulkInsert(const std::string& table,
                                                      const std::vector<std::string>& columns);

  // Reads COLUMNS of the table TABLE (names as stored) in row order and calls FOUND
  // for every value, not null, that is not stored in the form its column's kind
  // allows. Default: nothing to find, as every column holds values of its type only.
  virtual void ScanValuesNotOfKind(const std::string& table, const std::vector<ColumnInfo>& columns,
                                   const ValueNotOfKind& found);
  // Starts a read transaction that sees the database as it is now, whatever others
  // commit later, and that keeps no writer waiting; false, with nothing started, when
  // this database cannot read so beside a writer. Default: false.
  virtual bool BeginSnapshotRead();
  // Makes the statement another thread runs on this database fail soon with an
  // error; the one call that may come from another thread. Default: does nothing
  // (the statement runs to its end).
  virtual void Interrupt();
  // Copies this database, as one consistent state of it, into the new private file
  // FILE and returns the URI that opens the copy; the original is only read. Throws
  // DatabaseError; by default, as a database without a file of its own cannot be
  // copied into one.
  virtual DatabaseUri CopyInto(const std::string& file);

  // This session is about to fill a database that was just made and that the caller
  // removes on any failure: the backend may give up crash safety for speed until the
  // database is closed (SQLite: no rollback journal, no syncs, a large page cache).
  // Default: nothing.
  virtual void BeginDisposableLoad();
  // The key columns of the index INDEX (names as stored) that the index orders with
  // trailing blanks counted, so that a text lookup by the text rule cannot seek in
  // them (SQLite: a collation other than RTRIM). Default: none, as a backend that
  // applies the rule in its SQL needs no collation of its indexes for it.
  virtual std::vector<std::string> IndexColumnsOutsideTextRule(const std::string& index);

  // The clauses that make writes return what they change, while a change list is
  // recorded on a backend that takes it from the writes' results (WriteCapture.h);
  // null otherwise. Default: null, as a backend with a hook on its writes needs none.
  virtual WriteCapture* Capture() { return nullptr; }

  // Whether Statement::Send spares the wait for the answer (a server, where a run of
  // writes then costs one round trip): only then is it worth sending writes ahead.
  // Default: false, as an embedded database answers within the process.
  virtual bool SendsWithoutWaiting() const { return false; }

  // Whether a deleted or updated row keeps its space until the database reclaims it
  // later (a server's old row versions, which its scans still read), and reclaims it
  // now for TABLE, outside a transaction: for a work table the run empties and fills
  // many times. Another session's older snapshot may keep some rows; a table the run
  // may not vacuum is left as it is. Default: no, as SQLite reuses a deleted row's
  // space at once; ReclaimSpace then does nothing.
  virtual bool DeletedRowsKeepSpace() const { return false; }
  virtual void ReclaimSpace(const std::string& table) { (void)table; }

  // The error of a write sent with Statement::SendOneRowWrite that failed or wrote no
  // row, from when its answer came until the transaction is rolled back; null while
  // there is none. Default: null, as such writes are never kept.
  virtual const DatabaseError* SentAheadError() const { return nullptr; }

  // How many times this session has waited for an answer from a server since it
  // opened: the cost a network adds to each statement. Default: 0, as an embedded
  // database answers within the process.
  virtual std::int64_t RoundTrips() const { return 0; }
};

}  // namespace quorvane::db
