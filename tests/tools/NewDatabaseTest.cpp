// A new database is made only where no file is; an existing file is left untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "db/DatabaseError.h"
#include "db/sqlite/SqliteDatabase.h"
#include "tests/tools/TempPath.h"
#include "tools/NewDatabase.h"
#include "tools/SampleData.h"
#include "db/SchemaCheck.h"

namespace quorvane::tools {
namespace {

using testing::TempPath;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(NewDatabase, RefusesAnExistingFileAndLeavesItAsItWas) {
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> makers = {
      {"create", [](const std::string& path) { CreateWithSchema(path); }},
      {"sample", [](const std::string& path) { CreateSampleDatabase(path, SampleOptions{}, nullptr); }},
  };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    TempPath file;
    const std::string precious = "not yours to overwrite\n";
    std::ofstream(file.Path(), std::ios::binary) << precious;
    EXPECT_THROW(make(file.Path()), db::DatabaseError);
    EXPECT_EQ(ReadAll(file.Path()), precious);
  }
}

TEST(NewDatabase, CreatedDatabasePassesTheCheck) {
  TempPath file;
  CreateWithSchema(file.Path());
  db::SqliteDatabase database(file.Path(), db::SqliteDatabase::Mode::ReadOnly);
  EXPECT_EQ(db::CheckAgainstSchema(database), std::vector<std::string>{});
}

// A new file is loaded without a rollback journal and without syncs: the sample's
// speed depends on it, and a failed fill removes the file anyway.
TEST(NewDatabase, ClaimedFileLoadsWithoutJournalOrSyncs) {
  TempPath file;
  const auto database = ClaimNewDatabase(file.Path());
  auto setting = [&](const std::string& pragma) {
    const auto st = database->Prepare("PRAGMA " + pragma);
    return st->Step() ? st->Column(0) : db::Value();
  };
  EXPECT_EQ(setting("journal_mode").Text(), "delete");
  database->BeginDisposableLoad();
  EXPECT_EQ(setting("journal_mode").Text(), "off");
  EXPECT_EQ(setting("synchronous").Integer(), 0);
  EXPECT_EQ(setting("cache_size").Integer(), -262144);
  EXPECT_EQ(setting("temp_store").Integer(), 2);  // memory
}

}  // namespace
}  // namespace quorvane::tools
