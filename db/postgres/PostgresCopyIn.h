// PostgresCopyIn: a bulk load into one table by COPY ... FROM STDIN (text format),
// rows streamed to the server as they come (see BulkInsert.h).
//
// Values are written in COPY's text form: null as \N, text with backslash, tab,
// newline and carriage return escaped, numbers in their shortest exact form, bytes
// as bytea hex. The server converts each to its column's type, so a value that does
// not fit (text in a number column) fails the load with the server's message.
#pragma once

#include <string>
#include <vector>

#include "db/BulkInsert.h"

namespace quorvane::db {

class PostgresDatabase;

class PostgresCopyIn final : public BulkInsert {
 public:
  PostgresCopyIn(PostgresDatabase& db, const std::string& table, const std::vector<std::string>& columns);
  ~PostgresCopyIn() override;
  void Add(const std::vector<Value>& row) override;
  void Finish() override;

 private:
  void Flush();

  PostgresDatabase& db_;
  std::string sql_;
  std::string buffer_;
  bool open_ = false;
};

}  // namespace quorvane::db
