// WriteCapture: the clauses that make a write return what it changed, for a backend
// whose change list is taken from each write's own result.
//
// A server tells a session nothing of the rows a statement wrote and has no hook that
// sees them. While a change list is recorded on such a backend (ChangeRecorder.h),
// the printers of writes (the dialect engine's, and the datasets' posts) ask the
// database's capture (Database::Capture) for clauses to add to each write of a table;
// with them the statement returns, per row it changes, the row's identity, its
// natural key and the values before and after, and the backend hands those rows to
// the recorder as it checks the statement's result. A table whose writes are not
// listed (a temporary one, one the run refills, one not known) gets no clauses.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::db {

// What an UPDATE adds: the table as it was before the statement, joined by row.
struct UpdateCapture {
  std::string from;       // an item for the statement's FROM list
  std::string where;      // a condition to AND to its WHERE: that item's row is the one updated
  std::string returning;  // " RETURNING ...", appended to the statement
};

class WriteCapture {
 public:
  virtual ~WriteCapture() = default;
  // An UPDATE of TABLE (as stored), named ALIAS (quoted) in the statement, that
  // assigns COLUMNS (in any letter case); nullopt when the table's writes are not listed.
  virtual std::optional<UpdateCapture> Update(const std::string& table, const std::string& alias,
                                              const std::vector<std::string>& columns) = 0;
  // An INSERT into TABLE, or a DELETE from TABLE named ALIAS: the " RETURNING ..."
  // clause to append, or "" when the table's writes are not listed.
  virtual std::string Insert(const std::string& table) = 0;
  virtual std::string Delete(const std::string& table, const std::string& alias) = 0;
};

}  // namespace quorvane::db
