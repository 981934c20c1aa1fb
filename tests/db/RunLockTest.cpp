/*
 * Tests RunLock, which holds a database file so that any second holder gets RunLockHeld until the
 * first is destroyed. Holds on different files do not clash. A path in a missing folder gives a
 * plain DatabaseError naming the path. The hold follows the file itself rather than the path used
 * to reach it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "db/RunLock.h"
#include "tests/support/Fixture.h"

namespace quorvane::db {
namespace {

TEST(RunLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  testing::Fixture fx("CREATE TABLE t (a INTEGER);");
  // optional lets the first hold be released mid-test by reset, which runs its destructor.
  std::optional<RunLock> first;
  first.emplace(fx.Path());
  EXPECT_THROW(RunLock second(fx.Path()), RunLockHeld);
  first.reset();
  EXPECT_NO_THROW(RunLock third(fx.Path()));
}

TEST(RunLock, OtherDatabasesAreIndependent) {
  testing::Fixture a("CREATE TABLE t (a INTEGER);");
  testing::Fixture b("CREATE TABLE t (a INTEGER);");
  RunLock la(a.Path());
  EXPECT_NO_THROW(RunLock lb(b.Path()));
}

TEST(RunLock, AMissingDatabaseIsAnErrorNotAHeldLock) {
  try {
    RunLock l("/nonexistent-folder/ruzu.db");
    FAIL() << "locked a file in a missing folder";
  } catch (const RunLockHeld&) {
    FAIL() << "reported as held";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/ruzu.db"), std::string::npos);
  }
}

// The lock belongs to the file, not to the name it is reached by; it leaves nothing
// beside the database.
TEST(RunLock, EveryNameOfTheFileIsTheSameDatabase) {
  testing::Fixture fx("CREATE TABLE t (a INTEGER);");
  const std::filesystem::path db = fx.Path();
  const std::filesystem::path symlink = db.string() + "-symlink";
  const std::filesystem::path hardlink = db.string() + "-hardlink";
  // These reach the same file through a symlink, a hard link and a path with a redundant dot
  // component, and each must be refused while the file is held.
  const std::filesystem::path dotted = db.parent_path() / "." / db.filename();
  std::filesystem::create_symlink(db, symlink);
  std::filesystem::create_hard_link(db, hardlink);
  {
    RunLock held(db.string());
    for (const auto& other : {symlink, hardlink, dotted}) {
      SCOPED_TRACE(other.string());
      EXPECT_THROW(RunLock second(other.string()), RunLockHeld);
    }
    EXPECT_FALSE(std::filesystem::exists(db.string() + ".lock"));
  }
  EXPECT_NO_THROW(RunLock again(hardlink.string()));
  std::filesystem::remove(symlink);
  std::filesystem::remove(hardlink);
}

}  // namespace
}  // namespace quorvane::db
