// CommandLine: the options of the quorvane program.
//
// No argument at all runs the integrity run with the configured database. Options:
// --config FILE, --database URI, --today YYYY-MM-DD, --ui auto|terminal|plain|window|none,
// --report FILE, --dry-run, --changes FILE, --verbose, --bell, --today-far, --version,
// --help. A --today outside the dates the run can work with, or more than
// kFarTodayDays from the system date without --today-far, is a usage error too.
// ParseCommandLine never exits the process: it
// returns the options, or the text to print and the exit code (0 for --help and
// --version, 2 for a usage error).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "db/Date.h"

namespace quorvane {

enum class UiMode { Auto, Terminal, Plain, Window, None };

struct Options {
  std::string configPath;             // --config, or ""
  std::string databaseUri;            // --database, or ""
  std::optional<db::Date> today;      // --today, or the current local date
  UiMode ui = UiMode::Auto;
  std::string reportPath;             // --report, or ""
  bool dryRun = false;                // --dry-run: work on a copy, write nothing
  std::string changesPath;            // --changes, or ""
  bool verbose = false;               // --verbose: every failed record in the summary
  bool bell = false;                  // --bell: ring the terminal bell after the customer pass
};

// What to print instead of running, and the exit code.
struct EarlyExit {
  int code = 0;
  std::string out;  // for stdout (help, version)
  std::string err;  // for stderr (usage errors)
};

inline constexpr int kExitUsage = 2;

// A --today further than this many days from the system date needs --today-far: a
// mistyped year would otherwise age every receivable by it and store the result.
inline constexpr int kFarTodayDays = 31;

// SYSTEMTODAY is the date --today is compared with (the current local date).
std::variant<Options, EarlyExit> ParseCommandLine(int argc, const char* const* argv, db::Date systemToday);
inline std::variant<Options, EarlyExit> ParseCommandLine(int argc, const char* const* argv) {
  return ParseCommandLine(argc, argv, db::Today());
}

// The earliest date --today accepts: the customer pass works a year back from today,
// and the first date there is lies in year 1. The latest is Date::Latest().
db::Date EarliestToday();

// The program's version text, "quorvane 0.1.0".
std::string VersionText();

}  // namespace quorvane
