// The run marker lies beside a database file while a run works on it; a database a
// server holds has no file and so no marker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/RunMarker.h"
#include "db/DatabaseFactory.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(RunMarker, LiesBesideTheFileWhileARunWorks) {
  const fs::path folder = fs::temp_directory_path() / ("quorvane-marker-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "ruzu.db";
  {
    RunMarker first(db::SqliteUri(file.string()));
    EXPECT_EQ(first.Path(), fs::canonical(folder).string() + "/ruzu.db.running");
    EXPECT_EQ(first.Begin(), std::nullopt);
    EXPECT_TRUE(fs::exists(first.Path()));
    // A run that finds it knows the one before did not complete.
    RunMarker second(db::SqliteUri(file.string()));
    const auto earlier = second.Begin();
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(earlier->rfind("started ", 0), 0u) << *earlier;
    second.Completed();
    EXPECT_FALSE(fs::exists(second.Path()));
  }
  fs::remove_all(folder);
}

TEST(RunMarker, NoneForADatabaseWithoutAFile) {
  std::string error;
  const auto uri = db::ParseDatabaseUri("postgresql://quorvane@dbhost/ruzu", "/w", &error);
  ASSERT_TRUE(uri.has_value()) << error;
  EXPECT_EQ(uri->File(), std::nullopt);
  RunMarker marker(*uri);
  EXPECT_EQ(marker.Path(), "");
  EXPECT_EQ(marker.Begin(), std::nullopt);
  EXPECT_EQ(marker.Begin(), std::nullopt);  // nothing was left by the first
  marker.Completed();
}

}  // namespace
}  // namespace quorvane
