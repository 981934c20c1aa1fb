// quorvane: the integrity run from the command line.
//
// Reads the options and the configuration, resolves the alias "Ruzu" (or --database)
// to a database, takes the database's run lock, creates the window and activates it,
// which runs the integrity run; then prints the summary and, when asked, writes the
// JSON report. Exit codes: 0 completed, 3 completed with failed records, 1 stopped on
// an error, 2 usage or configuration error, 4 another run holds the database.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <variant>

#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/Summary.h"
#include "app/UnQuorvane.h"
#include "app/ui/MakeView.h"
#include "db/DatabaseUri.h"
#include "db/RunLock.h"
#include "db/sql/ScriptEngine.h"

namespace fs = std::filesystem;
using namespace quorvane;

namespace {

int ConfigurationError(const std::string& message) {
  std::cerr << "quorvane: " << message << "\n";
  return kExitConfiguration;
}

std::optional<db::DatabaseUri> ResolveDatabase(const Options& options, const Config& config, std::string* error) {
  try {
    if (!options.databaseUri.empty()) {
      auto uri = db::ParseDatabaseUri(options.databaseUri, fs::current_path().string(), error);
      if (uri) return uri;
      *error = "--database: " + *error;
      return std::nullopt;
    }
    return config.Resolve(kRunAlias, fs::current_path());
  } catch (const ConfigError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

bool WriteReport(const std::string& path, const nlohmann::json& report) {
  std::ofstream out(path, std::ios::trunc);
  out << report.dump(2) << "\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = ParseCommandLine(argc, argv);
  if (auto* early = std::get_if<EarlyExit>(&parsed)) {
    std::cout << early->out;
    std::cerr << early->err;
    return early->code;
  }
  const Options options = std::get<Options>(parsed);

  Config config;
  try {
    ConfigSearch search;
    search.explicitPath = options.configPath;
    config = LoadConfiguration(search);
  } catch (const ConfigError& e) {
    return ConfigurationError(e.what());
  }

  std::string error;
  auto uri = ResolveDatabase(options, config, &error);
  if (!uri) return ConfigurationError(error);
  if (uri->scheme == db::DatabaseUri::Scheme::Postgresql)
    return ConfigurationError("database " + uri->Display() + ": PostgreSQL is not supported by this build");
  // Never let the run create an empty database where a site's data was expected.
  // A path the system cannot look up (a name too long) is not found either, with the reason.
  std::error_code lookup;
  if (!fs::is_regular_file(uri->path, lookup))
    return ConfigurationError("database not found: " + uri->path + (lookup ? " (" + lookup.message() + ")" : ""));

  std::optional<db::RunLock> lock;
  try {
    lock.emplace(uri->path);
  } catch (const db::RunLockHeld& e) {
    std::cerr << "quorvane: another run holds the database " << uri->path << " (" << e.what() << ")\n";
    return kExitBusy;
  } catch (const db::DatabaseError& e) {
    std::cerr << "quorvane: cannot take the run lock of " << uri->path << ": " << e.what() << "\n";
    return kExitStopped;
  }

  const db::Date today = options.today ? *options.today : db::Today();
  const RunInfo info{uri->Display(), today.ToIso()};
  auto view = ui::MakeView(options.ui, isatty(STDERR_FILENO) != 0);
  RunReport report;

  RunEnvironment env;
  env.databasePath = uri->path;
  env.today = today;
  env.sites = config.sites;
  env.view = view.get();
  env.report = &report;

  std::optional<StoppedRun> stop;
  int exitCode = kExitCompleted;
  {
    TFrmQuorvane frm(env);
    try {
      frm.FormActivate();
      exitCode = CompletedExitCode(report);
    } catch (...) {
      stop = DescribeStop(std::current_exception(), frm.Position());
      exitCode = kExitStopped;
      // Whatever the layer still holds in its grouped transaction is work done before
      // the error: store it, as the run promises.
      try {
        if (frm.RuzuConnection.IsConnected()) {
          report.tryFailures = frm.RuzuConnection.Engine().TryFailureCount();
          frm.RuzuConnection.CommitWork();
        }
      } catch (const std::exception& e) {
        stop->message += " (and storing the pending work failed: " + std::string(e.what()) + ")";
      }
    }
    view->Finish();
  }

  std::cout << FormatSummary(info, report, stop);
  std::cout.flush();
  if (stop) std::cerr << FormatErrorReport(*stop);

  if (!options.reportPath.empty() && !WriteReport(options.reportPath, ReportJson(info, report, exitCode, stop))) {
    std::cerr << "quorvane: cannot write the report " << options.reportPath << "\n";
    if (exitCode != kExitStopped) exitCode = kExitStopped;
  }
  return exitCode;
}
