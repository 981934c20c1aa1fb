#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "db/RunLock.h"
#include "tests/support/Fixture.h"

namespace quorvane::db {
namespace {

TEST(RunLock, SecondHolderIsRefusedUntilTheFirstReleases) {
  testing::Fixture fx("CREATE TABLE t (a INTEGER);");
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

TEST(RunLock, UnusableLockPlaceIsAnError) {
  try {
    RunLock l("/nonexistent-folder/ruzu.db");
    FAIL() << "locked a file in a missing folder";
  } catch (const RunLockHeld&) {
    FAIL() << "reported as held";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/ruzu.db.lock"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane::db
