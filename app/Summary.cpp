/*
 * Turns the end of a run into its three outputs: the text summary, the error report of a stopped
 * run and the JSON report. DescribeStop catches the exception that ended the run and pairs it with
 * the run's position in a StoppedRun. The formatters read that StoppedRun together with the
 * RunReport and RunInfo. In the StoppedRun, requested, workUndone, nothingWritten and storedUpTo
 * choose the wording of each output. DescribeStop itself leaves workUndone, nothingWritten and
 * storedUpTo at their defaults.
 */
#include "app/Summary.h"

#include <fmt/format.h>

#include "app/FailureGroups.h"
#include "db/DatabaseError.h"

namespace quorvane {

// The catch order matters: RunStopRequested derives from std::runtime_error, so the std::exception
// handler placed before it would catch a requested stop as a plain error, leaving requested at
// kNone.
StoppedRun DescribeStop(std::exception_ptr error, const RunPosition& position) {
  StoppedRun stop;
  stop.position = position;
  try {
    std::rethrow_exception(error);
  } catch (const RunStopRequested& e) {
    stop.message = e.what();
    stop.requested = e.Cause();
  } catch (const db::DatabaseError& e) {
    stop.message = e.what();
    stop.statement = e.Statement();
    stop.statementNumber = e.StatementNumber();
  } catch (const std::exception& e) {
    stop.message = e.what();
  } catch (...) {
    stop.message = "unknown error";
  }
  return stop;
}

// Tests HasProblems, not HasFailures. A run whose only problems are unreadable values also gets
// kExitSomeFailed, matching the summary's "values could not be read" result line.
int CompletedExitCode(const RunReport& report) { return report.HasProblems() ? kExitSomeFailed : kExitCompleted; }

std::string FormatSummary(const RunInfo& info, const RunReport& report, const std::optional<StoppedRun>& stop) {
  std::string out;
  if (!info.version.empty())
    out += fmt::format("{}, started {}, took {:.1f}s\n", info.version, info.startedAt, info.seconds);
  out += fmt::format("Database: {}\n", info.database);
  out += fmt::format("Today:    {}\n", info.today);
  out += fmt::format("Config:   {}\n", info.configFile.empty() ? "none found (built-in defaults)" : info.configFile);
  if (report.previousRunIncomplete)
    out += fmt::format("Note: the previous run on this database did not complete ({}); this run started from "
                       "the partial state it left\n",
                       *report.previousRunIncomplete);
  // The time column is 9 wide plus a literal "s", so each row lines up under the 10-wide "time"
  // header.
  out += fmt::format("{:<15} {:>10} {:>10} {:>8} {:>10}\n", "Pass", "done", "skipped", "failed", "time");
  for (const PassStats& p : report.Passes())
    out += fmt::format("{:<15} {:>10} {:>10} {:>8} {:>9.2f}s\n", p.name, p.done, p.skipped, p.failed, p.seconds);
  // The heading names the per-reason cap kListedPerReason unless --verbose asked for every
  // failure. FormatFailureGroups gets the same flag, so the heading and the list agree.
  if (report.HasFailures()) {
    out += info.listAllFailures
               ? "Failed records by reason:\n"
               : fmt::format("Failed records by reason (the first {} of each; all with --verbose and in the JSON "
                             "report):\n",
                             kListedPerReason);
    out += FormatFailureGroups(report, info.listAllFailures);
    out += FailureTotalsLine(report) + "\n";
  }
  if (report.invalidValues.count > 0) {
    const auto& invalid = report.invalidValues;
    out += fmt::format("Values not of their column's kind ({}; the scripts read them as something else, and a "
                       "record that reads one fails):\n",
                       invalid.count);
    for (const db::InvalidValue& v : invalid.listed)
      out += fmt::format("  {} row {}: {} = {}\n", v.table, v.row.Number(), v.column, v.value);
    // Only part of the bad values may be listed. With count 120 and 50 listed, this prints "...
    // and 70 more".
    if (invalid.count > static_cast<std::int64_t>(invalid.listed.size()))
      out += fmt::format("  ... and {} more\n", invalid.count - static_cast<std::int64_t>(invalid.listed.size()));
  }
  // The branches are tried in order and the first match wins. A requested stop outranks the
  // undone-work and nothing-written wording, and failures outrank unreadable values. With record
  // "order 10234", an interrupt reads "interrupted before order 10234".
  if (stop && stop->requested != StopCause::kNone)
    out += fmt::format("Result: {}{}; the work done before it is stored, the rest was not done\n",
                       stop->requested == StopCause::kClosedByUser ? "stopped by the user" : "interrupted",
                       stop->position.record.empty() ? "" : " before " + stop->position.record);
  else if (stop && stop->workUndone)
    out += "Result: stopped on an error (see the error report); the database undid the work after the last "
           "commit\n";
  else if (stop && stop->nothingWritten)
    out += "Result: stopped on an error (see the error report); nothing was written\n";
  else if (stop)
    out += "Result: stopped on an error (see the error report); the work done before it is stored\n";
  else if (report.HasFailures())
    out += "Result: completed; some records could not be processed\n";
  else if (report.HasProblems())
    out += "Result: completed; some values could not be read as their column's kind\n";
  else
    out += "Result: completed\n";
  return out;
}

namespace {

// The record is named in preference to the step. For pass "orders" and record "order 10234" this
// gives "the orders pass, order 10234". Outside a pass it gives the step, or "the start" when
// there is none.
std::string Where(const RunPosition& p) {
  if (p.pass.empty()) return p.step.empty() ? "the start" : p.step;
  std::string out = "the " + p.pass + " pass";
  if (!p.record.empty()) out += ", " + p.record;
  else if (!p.step.empty()) out += ", " + p.step;
  return out;
}

// What the database holds of the run's work, truthfully.
std::string StoredText(const StoppedRun& stop) {
  // Undone work is reported ahead of nothingWritten. Without a storedUpTo position, nothing the
  // run wrote survived.
  if (stop.workUndone) {
    std::string out = "  The database undid the work done after the run's last commit; it is not counted as done.\n";
    if (stop.storedUpTo)
      out += "  Stored: everything up to the last commit, made at " + Where(*stop.storedUpTo) +
             ". Undone: what the run did from there on (the next run recomputes it).\n";
    else
      out += "  Nothing the run wrote is stored.\n";
    return out;
  }
  if (stop.nothingWritten) return "  The run had written nothing to the database.\n";
  return "  Everything the run stored before this error stays stored; nothing was rolled back.\n";
}

}  // namespace

std::string FormatErrorReport(const StoppedRun& stop) {
  std::string out = "quorvane: the run stopped on an error\n";
  out += fmt::format("  error:     {}\n", stop.message);
  if (!stop.position.pass.empty()) out += fmt::format("  pass:      {}\n", stop.position.pass);
  if (!stop.position.step.empty()) out += fmt::format("  step:      {}\n", stop.position.step);
  // Statement numbers are 1-based, and 0 means unknown, so the line is left out.
  if (stop.statementNumber > 0) out += fmt::format("  statement: {}\n", stop.statementNumber);
  if (!stop.position.record.empty()) out += fmt::format("  record:    {}\n", stop.position.record);
  if (!stop.statement.empty()) out += fmt::format("  text:\n    {}\n", stop.statement);
  out += StoredText(stop);
  return out;
}

nlohmann::json ReportJson(const RunInfo& info, const RunReport& report, int exitCode,
                          const std::optional<StoppedRun>& stop) {
  nlohmann::json j;
  j["version"] = info.version;
  j["startedAt"] = info.startedAt;
  j["seconds"] = info.seconds;
  j["database"] = info.database;
  j["today"] = info.today;
  // A run without a configuration file writes JSON null, not an empty string.
  j["configFile"] = info.configFile.empty() ? nlohmann::json(nullptr) : nlohmann::json(info.configFile);
  j["exitCode"] = exitCode;
  // The status follows the same priority as the summary's Result line. A stop with no request
  // behind it is an error stop, reported as "stopped".
  if (!stop)
    j["status"] = report.HasProblems() ? "completed with failures" : "completed";
  else if (stop->requested == StopCause::kNone)
    j["status"] = "stopped";
  else
    j["status"] = stop->requested == StopCause::kClosedByUser ? "stopped by the user" : "interrupted";
  j["passes"] = nlohmann::json::array();
  for (const PassStats& p : report.Passes())
    j["passes"].push_back(
        {{"name", p.name}, {"done", p.done}, {"skipped", p.skipped}, {"failed", p.failed}, {"seconds", p.seconds},
         {"roundTrips", p.roundTrips}});
  j["failures"] = nlohmann::json::array();
  for (const RecordFailure& f : report.Failures())
    j["failures"].push_back({{"pass", f.pass}, {"record", f.record}, {"reason", f.reason}, {"group", f.group}});
  j["tryFailures"] = report.tryFailures;
  j["roundTrips"] = report.roundTrips;
  j["invalidValues"] = nlohmann::json::array();
  for (const db::InvalidValue& v : report.invalidValues.listed)
    j["invalidValues"].push_back({{"table", v.table}, {"row", v.row.Number()}, {"column", v.column}, {"value", v.value}});
  j["invalidValueCount"] = report.invalidValues.count;
  // The boolean is always written. The previous run's description is added only when one exists.
  j["previousRunIncomplete"] = report.previousRunIncomplete.has_value();
  if (report.previousRunIncomplete) j["previousRun"] = *report.previousRunIncomplete;
  if (stop) {
    j["error"] = {{"message", stop->message},
                  {"pass", stop->position.pass},
                  {"step", stop->position.step},
                  {"record", stop->position.record},
                  {"statementNumber", stop->statementNumber},
                  {"statement", stop->statement},
                  {"workUndone", stop->workUndone},
                  {"nothingWritten", stop->nothingWritten}};
    // storedUpTo is added only when the run had committed something before it stopped.
    if (stop->storedUpTo)
      j["error"]["storedUpTo"] = {{"pass", stop->storedUpTo->pass},
                                  {"step", stop->storedUpTo->step},
                                  {"record", stop->storedUpTo->record}};
  }
  return j;
}

}  // namespace quorvane
