// Database: an open database of one backend, as the data-access layer uses it.
//
// The layer above (Connection, Table, Query) prepares statements through it and
// reads what the backend is like from its Dialect; it never names the backend's own
// types. A backend provides: statements prepared from SQL text in its dialect,
// one-shot execution, the rows changed by the last write, whether a transaction is
// open, and its Dialect. Opened by OpenDatabase (DatabaseFactory.h). Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/Dialect.h"
#include "db/Statement.h"

namespace quorvane::db {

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
};

}  // namespace quorvane::db
