// Summary: what the program prints and writes when a run ends.
//
// The summary (stdout) names the database (password masked), the date used as today,
// and per pass the records done, skipped and failed with the time taken; failed records
// follow grouped by reason, the first few of each (all with --verbose), and a line of
// totals. The error report (stderr) of a stopped run says what
// failed and where: pass, step or script, statement number and text, the current
// order, customer or raw material, and that the work done before the error is stored.
// The JSON report carries the same content for other programs.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/RunReport.h"
#include "app/UnQuorvane.h"

namespace quorvane {

// Exit codes of the program.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitStopped = 1;  // on an error, or the user closed the window
inline constexpr int kExitConfiguration = 2;
inline constexpr int kExitSomeFailed = 3;
inline constexpr int kExitBusy = 4;
// Interrupted by signal N (SIGINT, SIGTERM, SIGHUP): 128 + N, what a shell reports for
// a program that signal ended, so that wrappers see the cause.
inline constexpr int kExitSignalBase = 128;

struct RunInfo {
  std::string database;    // for display: the URI with any password masked
  std::string today;       // YYYY-MM-DD
  std::string configFile;  // the configuration file read, "" when none was found
  std::string version{};     // "quorvane 0.1.0"
  std::string startedAt{};   // local time, "2025-09-06 02:00:03"
  double seconds = 0;      // the whole run, start to summary
  bool listAllFailures = false;  // --verbose: every failed record, not the first few per reason
};

// Why a run stopped, taken from the error and the run's position when it left, and
// what the database holds of its work.
struct StoppedRun {
  std::string message;
  RunPosition position;
  std::string statement;    // the failing statement's text, when a script failed
  int statementNumber = 0;  // 1-based within its script, 0 when unknown
  // Not an error: someone asked the run to stop (a signal, the window closed).
  StopCause requested = StopCause::kNone;
  // The database undid the work after the last commit (see Connection::WorkUndone);
  // STOREDUPTO is where the run was at that commit, empty when there was none.
  bool workUndone = false;
  std::optional<RunPosition> storedUpTo;
  // The run had written nothing when it stopped (it refused the database, say).
  bool nothingWritten = false;
};

StoppedRun DescribeStop(std::exception_ptr error, const RunPosition& position);

// The exit code of a run that completed: 0, or 3 when some records failed.
int CompletedExitCode(const RunReport& report);

std::string FormatSummary(const RunInfo& info, const RunReport& report, const std::optional<StoppedRun>& stop);
std::string FormatErrorReport(const StoppedRun& stop);
nlohmann::json ReportJson(const RunInfo& info, const RunReport& report, int exitCode,
                          const std::optional<StoppedRun>& stop);

}  // namespace quorvane
