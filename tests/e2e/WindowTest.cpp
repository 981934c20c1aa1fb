// The real program in its desktop window, on an X server of the test's own: the window
// appears centred with its caption, window class and client size, and closes by
// itself when the run completes; after an error it stays open with the report until
// it is closed, and the program then exits with code 1.
#include <gtest/gtest.h>

#include <functional>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/e2e/PrivateXServer.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/WindowWatcher.h"

namespace quorvane::testing {
namespace {

const std::string kQuorvane = QUORVANE_BIN;
const std::string kQuorvaneDb = QUORVANE_DB_BIN;
constexpr auto kPatience = std::chrono::seconds(60);

class WindowRun : public ::testing::Test {
 protected:
  // Handles the display's events until DONE holds; false when it still does not after
  // kPatience (a hung program fails the test instead of hanging it).
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      watcher_.Pump(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::vector<std::string> RunInWindow(const std::string& database) {
    return {kQuorvane, "--ui", "window", "--database", database, "--today-far", "--today", "2024-03-14"};
  }

  PrivateXServer server_;
  WindowWatcher watcher_{server_.Display()};
  ScratchDir dir_{"qv-e2e-window"};
};

TEST_F(WindowRun, AppearsCentredAndClosesByItselfWhenTheRunCompletes) {
  const std::string database = (dir_.Path() / "sample.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "sample", "sqlite:" + database, "--orders", "300", "--seed", "5"}, dir_.Path()).code, 0);

  BackgroundProgram run(RunInWindow(database), dir_.Path(), server_.Display());
  ASSERT_TRUE(PumpUntil([&] { return !run.Running(); })) << "the program did not end by itself";
  const ProcessResult& r = run.Result();
  EXPECT_TRUE(r.code == 0 || r.code == 3) << r.code << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find("Result: completed"), std::string::npos) << r.out;

  ASSERT_EQ(watcher_.Windows().size(), 1u) << "the run shows one window";
  const WatchedWindow& w = watcher_.Windows().front();
  EXPECT_EQ(w.title, "Marrowind");
  EXPECT_EQ(w.className, "Marrowind");
  EXPECT_EQ(w.mapWidth, 470);
  EXPECT_EQ(w.mapHeight, 51);
  EXPECT_TRUE(w.fixedSize);
  EXPECT_TRUE(w.staysOnTop);
  EXPECT_NEAR(w.mapX, (watcher_.ScreenWidth() - 470) / 2, 1);
  EXPECT_NEAR(w.mapY, (watcher_.ScreenHeight() - 51) / 2, 1);
}

TEST_F(WindowRun, StaysOpenWithTheErrorUntilClosedThenExitsWithOne) {
  const std::string database = (dir_.Path() / "broken.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "create", database}, dir_.Path()).code, 0);
  {
    // The raw-material pass cannot find its per-plant table: an error that ends the run.
    db::SqliteDatabase db(database, db::SqliteDatabase::Mode::ReadWrite);
    db.Exec(R"(INSERT INTO "System" ("Serial") VALUES ('ORDINARY');
               INSERT INTO "Raw" ("Desc", "Inactive") VALUES ('FILM', 0);
               DROP TABLE "RawPlant";)");
  }

  BackgroundProgram run(RunInWindow(database), dir_.Path(), server_.Display());
  // The window grows to show the error report.
  ASSERT_TRUE(PumpUntil([&] {
    const WatchedWindow* w = watcher_.Find("Marrowind");
    return (w != nullptr && w->height > 51) || !run.Running();
  }));
  ASSERT_TRUE(run.Running()) << "the window closed after the error:\n" << run.Result().err;
  watcher_.Pump(std::chrono::milliseconds(300));
  ASSERT_TRUE(run.Running());
  const WatchedWindow* w = watcher_.Find("Marrowind");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->mapped);
  EXPECT_EQ(w->width, 470);

  watcher_.Close(w->id);
  ASSERT_TRUE(PumpUntil([&] { return !run.Running(); })) << "closing the window did not end the program";
  const ProcessResult& r = run.Result();
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("the run stopped on an error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RawPlant"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Result: stopped on an error"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quorvane::testing
