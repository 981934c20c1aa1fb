// What a backend that overrides none of the run's check, copy and tool operations does:
// the behaviour of a server database with typed columns and no file of its own.
#include <gtest/gtest.h>

#include "db/Database.h"
#include "db/DatabaseError.h"

namespace quorvane::db {
namespace {

// Only the operations every backend must provide, none of them used here.
class TypedServerDatabase final : public Database {
 public:
  std::unique_ptr<Statement> Prepare(std::string_view) override { throw DatabaseError("not used"); }
  void Exec(std::string_view) override { throw DatabaseError("not used"); }
  std::int64_t Changes() const override { return 0; }
  bool AutoCommit() const override { return true; }
  const Dialect& GetDialect() const override { return dialect_; }
  std::unique_ptr<sql::BackendPrinter> MakeEnginePrinter() override { throw DatabaseError("not used"); }
  std::unique_ptr<CatalogSource> MakeCatalogSource() override { throw DatabaseError("not used"); }
  std::unique_ptr<ChangeTracker> MakeChangeTracker() override { throw DatabaseError("not used"); }

 private:
  Dialect dialect_;
};

TEST(DatabaseDefaults, FindNoValueReadNoSnapshotAndRefuseACopy) {
  TypedServerDatabase db;
  ColumnInfo date;
  date.name = "Date";
  date.type = {ColumnKind::Date, 0};
  int found = 0;
  db.ScanValuesNotOfKind("Order", {date}, [&](RowId, std::size_t, const Value&) { ++found; });
  EXPECT_EQ(found, 0);
  EXPECT_FALSE(db.BeginSnapshotRead());
  db.Interrupt();
  try {
    db.CopyInto("/tmp/never-made.db");
    ADD_FAILURE() << "copied";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("a dry run works on a private copy of the database"), std::string::npos)
        << e.what();
  }
}

// The tools' operations: no session set-up for a load (no statement is run: Exec would
// throw) and no index that orders texts other than by the text rule.
TEST(DatabaseDefaults, LoadAsUsualAndListNoIndexOutsideTheTextRule) {
  TypedServerDatabase db;
  EXPECT_NO_THROW(db.BeginDisposableLoad());
  EXPECT_EQ(db.IndexColumnsOutsideTextRule("Raw_by_Desc"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::db
