// The command line: options, --today, --ui and the exit codes of usage errors.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/CommandLine.h"

namespace quorvane {
namespace {

// Puts the program name in front as argv[0], as main would receive it. ARGS is taken by value, so
// the insert never touches the caller's list, and args.data() stays valid for the whole call.
std::variant<Options, EarlyExit> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quorvane");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// With no arguments the parse succeeds and every option keeps its default: empty config and
// database paths, no today override and the Auto display.
TEST(CommandLine, NoArgumentRunsWithDefaults) {
  const auto r = Parse({});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  const Options& o = std::get<Options>(r);
  EXPECT_TRUE(o.configPath.empty());
  EXPECT_TRUE(o.databaseUri.empty());
  EXPECT_FALSE(o.today.has_value());
  EXPECT_EQ(o.ui, UiMode::Auto);
}

TEST(CommandLine, TodayTakesOnlyValidIsoDates) {
  struct Case {
    const char* text;
    const char* iso;  // nullptr: a usage error
  };
  // Only a strict YYYY-MM-DD form that names a real day is accepted. For example, 2024-02-29 is a
  // leap day and passes, but 2023-02-29 fails, and so do single-digit months, slashes and trailing
  // times.
  const Case cases[] = {
      {"2024-03-14", "2024-03-14"}, {"2024-02-29", "2024-02-29"}, {"2023-02-29", nullptr},
      {"2024-13-01", nullptr},      {"03/14/2024", nullptr},      {"2024-3-14", nullptr},
      {"2024-03-14T10:00", nullptr}, {"yesterday", nullptr},      {"", nullptr},
      // The run works a year back from today, and there is no date before year 1.
      {"0001-01-01", nullptr},      {"0001-12-31", nullptr},      {"0002-01-01", "0002-01-01"},
      {"9999-12-31", "9999-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // --today-far goes with every case, so a date such as 9999-12-31 is judged only on its form
    // and validity, not on its distance from the system date.
    const auto r = Parse({"--today-far", "--today", c.text});
    if (c.iso) {
      ASSERT_TRUE(std::holds_alternative<Options>(r));
      // An accepted case always sets today, so dereferencing the optional is expected to hold.
      EXPECT_EQ(std::get<Options>(r).today->ToIso(), c.iso);
    } else {
      ASSERT_TRUE(std::holds_alternative<EarlyExit>(r));
      EXPECT_EQ(std::get<EarlyExit>(r).code, kExitUsage);
      EXPECT_FALSE(std::get<EarlyExit>(r).err.empty());
    }
  }
}

// A date far from the system date is taken only with --today-far; a day that does not
// exist says so.
TEST(CommandLine, TodayFarFromTheSystemDateNeedsConfirmation) {
  // A fixed system date is passed to ParseCommandLine, so the distance cases do not depend on the
  // clock.
  const db::Date system = db::Date::FromYmd(2025, 3, 10);
  struct Case {
    std::vector<const char*> args;
    bool accepted;
    const char* message;  // expected in stderr when refused
  };
  // Up to 31 days either side is accepted without confirmation. For example, 2025-02-06 is 32 days
  // before 2025-03-10 and is refused. An invalid day is refused even with --today-far, as
  // 2024-02-30 shows.
  const Case cases[] = {
      {{"--today", "2025-03-10"}, true, ""},
      {{"--today", "2025-02-07"}, true, ""},   // 31 days before
      {{"--today", "2025-04-10"}, true, ""},   // 31 days after
      {{"--today", "2025-02-06"}, false, "32 days from the system date 2025-03-10"},
      {{"--today", "2025-04-11"}, false, "--today-far"},
      {{"--today", "2052-03-10"}, false, "--today-far"},  // a mistyped year
      {{"--today", "2052-03-10", "--today-far"}, true, ""},
      {{"--today", "2025-02-30"}, false, "the day does not exist (2025-02 has 28 days)"},
      {{"--today", "2024-02-30", "--today-far"}, false, "the day does not exist (2024-02 has 29 days)"},
      {{"--today", "2025-04-31"}, false, "the day does not exist"},
      {{"--today", "2025-13-01"}, false, "there is no month 13"},
      {{"--today", "2025-00-10"}, false, "there is no month 00"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "quorvane");
    // The trace names the date, and adds --today-far only for the cases that carry a third
    // argument.
    SCOPED_TRACE(std::string(c.args[1]) + (c.args.size() > 2 ? " --today-far" : ""));
    const auto r = ParseCommandLine(static_cast<int>(args.size()), args.data(), system);
    if (c.accepted) {
      EXPECT_TRUE(std::holds_alternative<Options>(r));
    } else {
      ASSERT_TRUE(std::holds_alternative<EarlyExit>(r));
      EXPECT_EQ(std::get<EarlyExit>(r).code, kExitUsage);
      // The expected text only has to appear somewhere in stderr, and the whole of stderr is
      // printed when it does not.
      EXPECT_NE(std::get<EarlyExit>(r).err.find(c.message), std::string::npos) << std::get<EarlyExit>(r).err;
    }
  }
}

// Each value option keeps its argument and each flag reads true, with all of them given together.
TEST(CommandLine, OptionsAreKept) {
  const auto r = Parse({"--config", "c.toml", "--database", "sqlite:x.db", "--ui", "plain", "--report", "r.json",
                        "--verbose", "--bell"});
  ASSERT_TRUE(std::holds_alternative<Options>(r));
  const Options& o = std::get<Options>(r);
  EXPECT_EQ(o.configPath, "c.toml");
  EXPECT_EQ(o.databaseUri, "sqlite:x.db");
  EXPECT_EQ(o.ui, UiMode::Plain);
  EXPECT_EQ(o.reportPath, "r.json");
  EXPECT_TRUE(o.verbose);
  EXPECT_TRUE(o.bell);
}

TEST(CommandLine, EveryProgressDisplay) {
  const std::pair<const char*, UiMode> modes[] = {{"auto", UiMode::Auto},     {"terminal", UiMode::Terminal},
                                                  {"plain", UiMode::Plain},   {"window", UiMode::Window},
                                                  {"none", UiMode::None}};
  for (const auto& [name, mode] : modes) {
    SCOPED_TRACE(name);
    // Each display name maps to its own UiMode.
    const auto r = Parse({"--ui", name});
    ASSERT_TRUE(std::holds_alternative<Options>(r));
    EXPECT_EQ(std::get<Options>(r).ui, mode);
  }
}

TEST(CommandLine, EarlyExits) {
  struct Case {
    std::vector<const char*> args;
    int code;
    const char* out;  // expected in stdout, or ""
  };
  // --help and --version exit with 0 and print to stdout. An unknown --ui value, an unknown
  // option, a positional argument and --config without its value are all usage errors.
  const Case cases[] = {
      {{"--help"}, 0, "--today"},
      {{"--version"}, 0, "quorvane "},
      {{"--ui", "fancy"}, kExitUsage, ""},
      {{"--no-such-option"}, kExitUsage, ""},
      {{"positional"}, kExitUsage, ""},
      {{"--config"}, kExitUsage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const auto r = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(r));
    const EarlyExit& e = std::get<EarlyExit>(r);
    EXPECT_EQ(e.code, c.code);
    // An empty expected text skips the stdout check.
    if (*c.out) {
      EXPECT_NE(e.out.find(c.out), std::string::npos) << e.out;
    }
    // Every usage error must explain itself on stderr.
    if (c.code != 0) {
      EXPECT_FALSE(e.err.empty());
    }
  }
}

}  // namespace
}  // namespace quorvane
