// quorvane-db as a program: what each command line exits with, in order on one file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/tools/TempPath.h"

namespace quorvane::tools {
namespace {

int RunTool(const std::string& arguments) {
  const std::string command = std::string(QUORVANE_DB_BIN) + " " + arguments + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(QuorvaneDbCli, ExitCodes) {
  testing::TempPath file;
  const std::string db = "'" + file.Path() + "'";
  struct Step {
    std::string arguments;
    int exitCode;
  };
  const std::vector<Step> steps = {
      {"", 2},
      {"--help", 0},
      {"bogus " + db, 2},
      {"create", 2},
      {"check " + db, 1},  // no such file, and check does not create one
      {"create " + db, 0},
      {"create " + db, 1},  // exists now
      {"sample " + db + " --orders 5", 1},
      {"check " + db, 0},
      {"check sqlite:" + db, 0},
      {"check postgresql://user:secret@host/db", 2},
      {"sample " + db + ".new --orders many", 2},
      {"sql " + db + " /tmp", 2},  // a folder is no script
  };
  for (const auto& step : steps) EXPECT_EQ(RunTool(step.arguments), step.exitCode) << step.arguments;

  {
    db::SqliteDatabase damaged(file.Path(), db::SqliteDatabase::Mode::ReadWrite);
    damaged.Exec(R"(DROP TABLE "OrSched")");
  }
  EXPECT_EQ(RunTool("check " + db), 1);
}

}  // namespace
}  // namespace quorvane::tools
