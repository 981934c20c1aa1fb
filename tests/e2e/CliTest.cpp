// The quorvane program's start-up: configuration errors, a missing database, the run
// lock and the exit codes that go with them.
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>

#include "db/RunLock.h"
#include "tests/e2e/Process.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;

void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(Cli, MissingDatabaseIsAnErrorAndCreatesNoFile) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path expected;
  };
  Write(dir / "alias.toml", "[aliases]\nruzu = \"data/site.db\"\nNight = \"nightly/copy.db\"\n");
  const Case cases[] = {
      {"default alias", {kQuorvane}, dir / "Ruzu.db"},
      {"--database", {kQuorvane, "--database", "sqlite:other.db"}, dir / "other.db"},
      {"alias in config", {kQuorvane, "--config", (dir / "alias.toml").string()}, dir / "data/site.db"},
      {"--database naming an alias",
       {kQuorvane, "--config", (dir / "alias.toml").string(), "--database", "night"},
       dir / "nightly/copy.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = RunProgram(c.args, dir.Path());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("database not found: " + c.expected.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.expected));
    EXPECT_FALSE(fs::exists(c.expected.string() + ".lock"));
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(Cli, ConfigurationErrorsNameFileAndLine) {
  ScratchDir dir;
  struct Case {
    const char* toml;
    const char* where;
    const char* mentions;
  };
  const Case cases[] = {
      {"[aliases]\nRuzu = \"x.db\"\nRuzu2 = [\n", ":3:", ""},
      {"[aliases]\nRuzu = \"ftp://host/x.db\"\n", ":2:", "ftp"},
      {"[sites]\nSiteQ = \"x\"\n", ":2:", "SiteQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    Write(dir / "quorvane.toml", c.toml);  // found in the working directory
    const ProcessResult r = RunProgram({kQuorvane}, dir.Path());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find((dir / "quorvane.toml").string() + c.where), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line expected: " << r.err;
  }
}

TEST(Cli, UsageErrors) {
  ScratchDir dir;
  Write(dir / "empty.db", "");
  Write(dir / "Ruzu.db", "");  // what an empty --database would fall back to
  const std::vector<std::vector<std::string>> cases = {
      {kQuorvane, "--database", ""},
      {kQuorvane, "--report", (dir / "no-such-folder" / "r.json").string()},
      {kQuorvane, "--report", dir.Path().string()},
      {kQuorvane, "--today", "2024-02-30"},
      {kQuorvane, "--today", "14.03.2024"},
      {kQuorvane, "--today", "0001-01-01"},  // refused before the run starts, not by the customer pass
      {kQuorvane, "--config", (dir / "nowhere.toml").string()},
      {kQuorvane, "--database", "mysql://u:secret@h/db"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    const ProcessResult r = RunProgram(args, dir.Path());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.find(args[1]) != std::string::npos || (!args[2].empty() && r.err.find(args[2]) != std::string::npos))
        << "names the option or its value: " << r.err;
    EXPECT_EQ(fs::file_size(dir / "Ruzu.db"), 0u);
  }
}

// A place on the configuration search path that cannot be looked into is passed over;
// it never ends the program.
TEST(Cli, AnUnreadableConfigurationPlaceIsPassedOver) {
  ScratchDir dir;
  fs::create_directories(dir / ".xdg");
  fs::create_directory_symlink("quorvane", dir / ".xdg" / "quorvane");  // a loop
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kQuorvane}, std::vector<std::string>{kQuorvane, "--database", "other.db"}}) {
    const ProcessResult r = RunProgram(args, dir.Path());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("database not found"), std::string::npos) << r.err;
  }
}

// A path longer than the system's file-name limit is not found, with the reason, like
// any other missing file.
TEST(Cli, OverlongPathsAreNotFound) {
  ScratchDir dir;
  const std::string name = std::string(300, 'a');
  Write(dir / "long.toml", "[aliases]\nRuzu = \"" + name + ".db\"\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{kQuorvane, "--database", name + ".db"}, "database not found: "},
      {{kQuorvane, "--config", name + ".toml"}, "configuration file not found"},
      {{kQuorvane, "--config", (dir / "long.toml").string()}, "database not found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2].substr(0, 40));
    const ProcessResult r = RunProgram(c.args, dir.Path());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(File name too long)"), std::string::npos) << r.err;
  }
}

// A server that cannot be reached is one line naming it (never its password), exit 2.
TEST(Cli, UnreachablePostgresqlServerIsNamedWithoutThePassword) {
  ScratchDir dir;
  Write(dir / "pg.toml", "[aliases]\nRuzu = \"postgresql://quorvane:secret@dbhost/ruzu\"\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kQuorvane, "--config", (dir / "pg.toml").string()},
        std::vector<std::string>{kQuorvane, "--database", "postgresql://quorvane:secret@dbhost/ruzu"}}) {
    const ProcessResult r = RunProgram(args, dir.Path());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("dbhost"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Cli, HelpAndVersion) {
  ScratchDir dir;
  const ProcessResult help = RunProgram({kQuorvane, "--help"}, dir.Path());
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--config", "--database", "--today", "--ui", "--report", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const ProcessResult version = RunProgram({kQuorvane, "--version"}, dir.Path());
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("quorvane ", 0), 0u) << version.out;
}

TEST(Cli, ASecondRunOnTheSameDatabaseExitsBusy) {
  ScratchDir dir;
  const fs::path database = dir / "held.db";
  Write(database, "");
  const db::RunLock held(database.string());  // the first run
  const ProcessResult r = RunProgram({kQuorvane, "--database", database.string()}, dir.Path());
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("another run"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("another run"), r.err.rfind("another run")) << "said twice: " << r.err;
  EXPECT_EQ(r.err.find(database.string()), r.err.rfind(database.string())) << r.err;
  EXPECT_EQ(fs::file_size(database), 0u);  // untouched
}

}  // namespace
}  // namespace quorvane::testing
