/*
 * Turns the program's arguments into Options, or into an EarlyExit holding text and an exit code,
 * and never ends the process itself. CLI11 handles the syntax, and help, version and parse errors
 * arrive as its exceptions. After that the code checks the values CLI11 accepts: --database and
 * --changes must not be empty, and a given --today must have the YYYY-MM-DD shape, be a real date,
 * fall in the range the run can work with and, unless --today-far is set, lie within kFarTodayDays
 * of SYSTEMTODAY.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

#include "passes/customers/CustomerDates.h"

#ifndef QUORVANE_VERSION
// This default applies only when the build defines no version; VersionText then reads "quorvane
// 0.0.0".
#define QUORVANE_VERSION "0.0.0"
#endif

namespace quorvane {

std::string VersionText() { return std::string("quorvane ") + QUORVANE_VERSION; }

// Going kYearAgoDays back from any accepted --today therefore still lands on or after
// Date::Earliest().
db::Date EarliestToday() { return db::Date::Earliest() + kYearAgoDays; }

namespace {

// Why TEXT, of the form YYYY-MM-DD, is no date: a day or month that does not exist.
std::string WhyNoDate(const std::string& text) {
  // This is called only after HasIsoShape passed and ParseIsoDate refused the text. Offsets 0, 5
  // and 8 therefore hold digits, and stoi cannot throw here.
  const int year = std::stoi(text.substr(0, 4));
  const unsigned month = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  // The month is tested first, so DaysInMonth only ever sees a month from 1 to 12. For example,
  // 2024-13-01 gives "there is no month 13", and 2023-02-30 gives "the day does not exist (2023-02
  // has 28 days)".
  if (month < 1 || month > 12) return "there is no month " + text.substr(5, 2);
  if (day < 1 || day > db::DaysInMonth(year, month))
    return "the day does not exist (" + text.substr(0, 7) + " has " + std::to_string(db::DaysInMonth(year, month)) +
           " days)";
  // This is the fallback when the month and day both exist but ParseIsoDate still refused the
  // text.
  return "it is not a date";
}

bool HasIsoShape(const std::string& t) {
  // Only the shape is tested: ten characters, dashes at 4 and 7, digits elsewhere. "2024-1-05" and
  // "2024/01/05" fail here, while "2024-02-31" passes and is left to ParseIsoDate.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

}  // namespace

std::variant<Options, EarlyExit> ParseCommandLine(int argc, const char* const* argv, db::Date systemToday) {
  Options options;
  bool todayFar = false;
  std::string today;
  std::string ui = "auto";

  CLI::App app{"Recomputes the derived figures of the order-processing database (the integrity run).\n"
               "With no argument it runs on the database of the alias \"Ruzu\".",
               "quorvane"};
  app.set_version_flag("--version", VersionText());
  app.add_option("--config", options.configPath, "Configuration file (TOML)");
  CLI::Option* databaseOption = app.add_option("--database", options.databaseUri,
                 "Database to use instead of the alias \"Ruzu\" (sqlite:PATH, a file path or a postgresql:// URI)");
  CLI::Option* todayOption = app.add_option("--today", today, "The date the run treats as today (YYYY-MM-DD; default: the current local date)");
  app.add_option("--ui", ui,
                 "Progress display: auto (a bar on a terminal, else the window when a display is available, "
                 "else none), terminal, plain, window, none")
      ->check(CLI::IsMember({"auto", "terminal", "plain", "window", "none"}));
  app.add_option("--report", options.reportPath, "Write the run report as JSON to this file");
  app.add_flag("--dry-run", options.dryRun,
               "Compute everything on a copy of the database and write nothing to it; the summary says what "
               "would change");
  CLI::Option* changesOption = app.add_option(
      "--changes", options.changesPath, "Write every value the run changes (or would change) to this file, one JSON object a line");
  app.add_flag("--today-far", todayFar,
               "Accept a --today more than " + std::to_string(kFarTodayDays) + " days from the system date");
  app.add_flag("--verbose", options.verbose, "List every failed record in the summary (not only the first few per reason)");
  app.add_flag("--bell", options.bell, "Ring the terminal bell when the customer pass ends");
  app.footer(
      "Exit codes: 0 the run completed; 3 it completed but some records could not be processed\n"
      "(listed in the summary); 1 it stopped on an error (what was stored stays stored);\n"
      "2 usage or configuration error, or the database does not exist; 4 another run holds\n"
      "this database; 128 + N interrupted by signal N (SIGINT, SIGTERM, SIGHUP), what was\n"
      "done is stored.");

  // --help and --version both return exit code 0 with text for stdout. Any other parse error goes
  // to stderr with kExitUsage, together with a pointer to --help.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return EarlyExit{0, app.help(), {}};
  } catch (const CLI::CallForVersion&) {
    return EarlyExit{0, VersionText() + "\n", {}};
  } catch (const CLI::ParseError& e) {
    return EarlyExit{kExitUsage, {}, "quorvane: " + std::string(e.what()) + "\nRun with --help for more information.\n"};
  }

  // An empty name would fall back to the default database: not what was asked for.
  if (databaseOption->count() > 0 && options.databaseUri.empty())
    return EarlyExit{kExitUsage, {}, "quorvane: --database: the database name is empty\n"};
  if (changesOption->count() > 0 && options.changesPath.empty())
    return EarlyExit{kExitUsage, {}, "quorvane: --changes: the file name is empty\n"};
  // The --today checks run in the order shape, real date, range, distance, so each message names
  // the first thing wrong with the value.
  if (todayOption->count() > 0) {
    // Only the ISO form: "03/04/2024" means different days in different places.
    if (!HasIsoShape(today))
      return EarlyExit{kExitUsage, {}, "quorvane: --today: \"" + today + "\" is not a date of the form YYYY-MM-DD\n"};
    options.today = db::ParseIsoDate(today);
    if (!options.today)
      return EarlyExit{kExitUsage, {}, "quorvane: --today: " + today + ": " + WhyNoDate(today) + "\n"};
    // The lower bound keeps the customer pass's year back inside the dates that exist. The upper
    // bound is the last date Date can hold.
    if (*options.today < EarliestToday() || *options.today > db::Date::Latest())
      return EarlyExit{kExitUsage, {},
                       "quorvane: --today: " + today + " is outside the dates the run can work with (" +
                           EarliestToday().ToIso() + " to " + db::Date::Latest().ToIso() + ")\n"};
    // For example, --today 2024-03-15 against a system date of 2024-01-01 gives 31 + 29 + 14 = 74
    // days. Since 74 > 31, it is refused without --today-far, in either direction because of abs.
    const int distance = std::abs(*options.today - systemToday);
    if (distance > kFarTodayDays && !todayFar)
      return EarlyExit{kExitUsage, {},
                       "quorvane: --today: " + today + " is " + std::to_string(distance) +
                           " days from the system date " + systemToday.ToIso() +
                           "; the figures would be aged to that date. Add --today-far if that is meant\n"};
  }
  // IsMember has already limited ui to these five names, and the default "auto" is one of them, so
  // at() cannot throw.
  static const std::map<std::string, UiMode> kModes = {
      {"auto", UiMode::Auto}, {"terminal", UiMode::Terminal}, {"plain", UiMode::Plain},
      {"window", UiMode::Window}, {"none", UiMode::None}};
  options.ui = kModes.at(ui);
  return options;
}

}  // namespace quorvane
