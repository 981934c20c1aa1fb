#include "app/Summary.h"

#include <fmt/format.h>

#include "db/DatabaseError.h"

namespace quorvane {

StoppedRun DescribeStop(std::exception_ptr error, const RunPosition& position) {
  StoppedRun stop;
  stop.position = position;
  try {
    std::rethrow_exception(error);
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

int CompletedExitCode(const RunReport& report) { return report.HasFailures() ? kExitSomeFailed : kExitCompleted; }

std::string FormatSummary(const RunInfo& info, const RunReport& report, const std::optional<StoppedRun>& stop) {
  std::string out;
  out += fmt::format("Database: {}\n", info.database);
  out += fmt::format("Today:    {}\n", info.today);
  out += fmt::format("Config:   {}\n", info.configFile.empty() ? "none found (built-in defaults)" : info.configFile);
  out += fmt::format("{:<15} {:>10} {:>10} {:>8} {:>10}\n", "Pass", "done", "skipped", "failed", "time");
  for (const PassStats& p : report.Passes())
    out += fmt::format("{:<15} {:>10} {:>10} {:>8} {:>9.2f}s\n", p.name, p.done, p.skipped, p.failed, p.seconds);
  if (report.HasFailures()) {
    out += fmt::format("Failed records ({}):\n", report.Failures().size());
    for (const RecordFailure& f : report.Failures())
      out += fmt::format("  {}: {}: {}\n", f.pass, f.record, f.reason);
  }
  if (stop)
    out += "Result: stopped on an error (see the error report); the work done before it is stored\n";
  else if (report.HasFailures())
    out += "Result: completed; some records could not be processed\n";
  else
    out += "Result: completed\n";
  return out;
}

std::string FormatErrorReport(const StoppedRun& stop) {
  std::string out = "quorvane: the run stopped on an error\n";
  out += fmt::format("  error:     {}\n", stop.message);
  if (!stop.position.pass.empty()) out += fmt::format("  pass:      {}\n", stop.position.pass);
  if (!stop.position.step.empty()) out += fmt::format("  step:      {}\n", stop.position.step);
  if (stop.statementNumber > 0) out += fmt::format("  statement: {}\n", stop.statementNumber);
  if (!stop.position.record.empty()) out += fmt::format("  record:    {}\n", stop.position.record);
  if (!stop.statement.empty()) out += fmt::format("  text:\n    {}\n", stop.statement);
  out += "  Everything the run stored before this error stays stored; nothing was rolled back.\n";
  return out;
}

nlohmann::json ReportJson(const RunInfo& info, const RunReport& report, int exitCode,
                          const std::optional<StoppedRun>& stop) {
  nlohmann::json j;
  j["database"] = info.database;
  j["today"] = info.today;
  j["configFile"] = info.configFile.empty() ? nlohmann::json(nullptr) : nlohmann::json(info.configFile);
  j["exitCode"] = exitCode;
  j["status"] = stop ? "stopped" : (report.HasFailures() ? "completed with failures" : "completed");
  j["passes"] = nlohmann::json::array();
  for (const PassStats& p : report.Passes())
    j["passes"].push_back(
        {{"name", p.name}, {"done", p.done}, {"skipped", p.skipped}, {"failed", p.failed}, {"seconds", p.seconds}});
  j["failures"] = nlohmann::json::array();
  for (const RecordFailure& f : report.Failures())
    j["failures"].push_back({{"pass", f.pass}, {"record", f.record}, {"reason", f.reason}});
  j["tryFailures"] = report.tryFailures;
  if (stop) {
    j["error"] = {{"message", stop->message},
                  {"pass", stop->position.pass},
                  {"step", stop->position.step},
                  {"record", stop->position.record},
                  {"statementNumber", stop->statementNumber},
                  {"statement", stop->statement}};
  }
  return j;
}

}  // namespace quorvane
