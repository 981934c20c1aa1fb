/*
 * Gives every backend a bulk load of one prepared INSERT, rebound and run per row, which
 * Database::BeginBulkInsert returns unless a backend overrides it.
 */
#include "db/BulkInsert.h"

#include "db/Database.h"
#include "db/SqlQuote.h"

namespace quorvane::db {

namespace {

class RowByRow final : public BulkInsert {
 public:
  RowByRow(Database& db, const std::string& table, const std::vector<std::string>& columns) {
    std::string names, params;
    // For columns {a, b}, this yields both quoted names and the dialect's parameters 1 and 2, in
    // column order.
    for (std::size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", " : "") + QuoteName(columns[i]);
      params += (i ? ", " : "") + db.GetDialect().Parameter(static_cast<int>(i + 1));
    }
    insert_ = db.Prepare("INSERT INTO " + QuoteName(table) + " (" + names + ") VALUES (" + params + ")");
  }
  void Add(const std::vector<Value>& row) override {
    insert_->Reset();
    // Parameters are numbered from 1, so row[0] binds to 1; the row must match the columns in
    // count and order.
    for (std::size_t i = 0; i < row.size(); ++i) insert_->Bind(static_cast<int>(i + 1), row[i]);
    insert_->Run();
  }
  // Finish loads nothing more; it only resets the last insert.
  void Finish() override { insert_->Reset(); }

 private:
  std::unique_ptr<Statement> insert_;
};

}  // namespace

std::unique_ptr<BulkInsert> Database::BeginBulkInsert(const std::string& table,
                                                      const std::vector<std::string>& columns) {
  return InsertRowByRow(*this, table, columns);
}

std::unique_ptr<BulkInsert> InsertRowByRow(Database& db, const std::string& table,
                                           const std::vector<std::string>& columns) {
  return std::make_unique<RowByRow>(db, table, columns);
}

}  // namespace quorvane::db
