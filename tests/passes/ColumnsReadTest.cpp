// The value check reads only the columns passes/ColumnsRead.h lists: every column of a
// number, date, time or logical kind that the run's SQL reads, at any site profile, is
// in that list. The run's reads are watched with SQLite's authorizer, which names every
// table and column a statement reads when the statement is prepared (the datasets' and
// the scripts' alike).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "db/Catalog.h"
#include "db/ChangeRecorder.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"
#include "db/sqlite/SqliteDatabase.h"
#include "passes/ColumnsRead.h"
#include "tests/support/TestWindow.h"
#include "tools/SampleData.h"

namespace quorvane {
namespace {

constexpr std::int64_t kSampleOrders = 200;

// System.Serial of every site profile (the compiled-in identifiers), and of none.
const char* const kSerials[] = {
    "QV-SAMPLE-INSTALL-0001", "QRV-SITEA-0000017",    "QRV-SITEA-0000017-A1", "QRV-SITEA-0000017-A2",
    "QRV-SITEA-0000017-A3",   "QRV-SITEA-0000017-A4", "QRV-SITEB-0000017",    "QRV-SITEC-0000017",
    "QRV-SITED-0000017",      "QRV-SITEE-0000017",    "QRV-SITED-0000017XTRA", "QRV-SITEE-0000017EXTRA",
};

using Reads = std::map<std::string, std::set<std::string>>;  // table -> columns, as the SQL names them

// Stands in for the change list to be told of the run's connection: it records what
// every statement prepared on it reads of the permanent tables.
class ReadWatcher final : public db::ChangeRecorder {
 public:
  explicit ReadWatcher(Reads& reads) : reads_(reads) {}
  void Attach(db::Database& database) override {
    handle_ = static_cast<db::SqliteDatabase&>(database).Handle();
    sqlite3_set_authorizer(handle_, &Authorize, this);
  }
  void NoteFailedStatement() override {}
  void Finish(db::Database&) override {
    sqlite3_set_authorizer(handle_, nullptr, nullptr);
    finished_ = true;
  }
  bool Finished() const override { return finished_; }
  const std::vector<db::TableChangeCount>& Counts() const override { return counts_; }
  const std::string& Error() const override { return error_; }

 private:
  static int Authorize(void* self, int action, const char* table, const char* column, const char* schema,
                       const char*) {
    if (action == SQLITE_READ && table && column && schema && std::string(schema) == "main")
      static_cast<ReadWatcher*>(self)->reads_[table].insert(column);
    return SQLITE_OK;
  }

  Reads& reads_;
  sqlite3* handle_ = nullptr;
  bool finished_ = false;
  std::vector<db::TableChangeCount> counts_;
  std::string error_;
};

bool Listed(const std::string& table, const std::string& column) {
  for (const auto& [t, columns] : ColumnsTheRunReads()) {
    if (!db::NamesEqual(t, table)) continue;
    for (const std::string& c : columns)
      if (db::NamesEqual(c, column)) return true;
  }
  return false;
}

bool Checked(db::ColumnKind kind) {
  using db::ColumnKind;
  return kind == ColumnKind::Integer || kind == ColumnKind::Float || kind == ColumnKind::Money ||
         kind == ColumnKind::Logical || kind == ColumnKind::Date || kind == ColumnKind::Time;
}

TEST(ColumnsRead, ListsEveryCheckedColumnTheRunReadsAtEverySite) {
  const std::string path = "/tmp/quorvane-columns-read-" + std::to_string(::getpid()) + ".db";
  std::remove(path.c_str());
  tools::SampleOptions options;
  options.orders = kSampleOrders;
  const db::Date today = tools::CreateSampleDatabase(path, options, {}).baseDate;
  const std::string copy = path + ".site";

  Reads reads;
  for (const char* serial : kSerials) {
    SCOPED_TRACE(serial);
    {
      const std::unique_ptr<db::Database> from = db::OpenDatabase(db::SqliteUri(path), db::OpenMode::ReadOnly);
      std::remove(copy.c_str());
      from->CopyInto(copy);
      const std::unique_ptr<db::Database> site = db::OpenDatabase(db::SqliteUri(copy), db::OpenMode::ReadWrite);
      site->Exec("UPDATE \"System\" SET \"Serial\" = '" + std::string(serial) + "'");
    }
    ReadWatcher watcher(reads);
    testing::TestWindow w(db::SqliteUri(copy), today);
    w.frm.RuzuConnection.RecordChanges(&watcher);
    w.Run();
    ASSERT_TRUE(w.frm.Closed());
  }

  // The kinds as the schema declares them.
  const std::unique_ptr<db::Database> reference = db::OpenScratchDatabase();
  reference->Exec(db::SchemaSql());
  db::Catalog schema(*reference);
  std::string missing;
  std::size_t checkedReads = 0;
  for (const auto& [table, columns] : reads) {
    const db::TableInfo* info = schema.FindTable(table);
    if (!info) continue;  // a work table the run made
    for (const std::string& column : columns) {
      const db::ColumnInfo* c = info->FindColumn(column);
      if (!c || !Checked(c->type.kind)) continue;
      ++checkedReads;
      if (!Listed(info->name, c->name)) missing += "  " + info->name + "." + c->name + "\n";
    }
  }
  EXPECT_GT(checkedReads, 0u);
  EXPECT_EQ(missing, "") << "read by the run but not in passes/ColumnsRead.cpp";

  // Every listed column is one of the schema of a kind the check tests.
  for (const auto& [table, columns] : ColumnsTheRunReads())
    for (const std::string& column : columns) {
      const db::TableInfo* info = schema.FindTable(table);
      const db::ColumnInfo* c = info ? info->FindColumn(column) : nullptr;
      EXPECT_TRUE(c && Checked(c->type.kind)) << table << "." << column;
    }

  for (const std::string& p : {path, copy})
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((p + suffix).c_str());
}

}  // namespace
}  // namespace quorvane
