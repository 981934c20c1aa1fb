// quorvane: the integrity run from the command line.
//
// Reads the options and the configuration, resolves the alias "Ruzu" (or --database)
// to a database, takes the database's run lock, creates the window and activates it,
// which runs the integrity run; then prints the summary and, when asked, writes the
// JSON report. Exit codes: 0 completed, 3 completed with failed records, 1 stopped on
// an error, 2 usage or configuration error, 4 another run holds the database, 128 + N
// interrupted by signal N (SIGINT, SIGTERM, SIGHUP: the run stops at the next record
// and stores what is done; a second such signal ends the process at once).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/ChangeList.h"
#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/DatabaseSnapshot.h"
#include "app/LocalTime.h"
#include "app/PrivateFolder.h"
#include "app/StopRequest.h"
#include "app/Summary.h"
#include "app/UnQuorvane.h"
#include "app/ui/MakeView.h"
#include "db/DatabaseUri.h"
#include "db/DatabaseFactory.h"
#include "db/RunLock.h"
#include "db/sql/ScriptEngine.h"

namespace fs = std::filesystem;
using namespace quorvane;

namespace {

int ConfigurationError(const std::string& message) {
  std::cerr << "quorvane: " << message << "\n";
  return kExitConfiguration;
}

std::optional<db::DatabaseUri> ResolveDatabase(const Options& options, const Config& config, std::string* error,
                                               std::vector<std::string>* warnings) {
  try {
    // --database takes an alias of the configuration as well as a URI or a path; a
    // file of the same name as an alias is reached as ./NAME.
    if (!options.databaseUri.empty() && config.HasAlias(options.databaseUri))
      return config.Resolve(options.databaseUri, fs::current_path(), warnings);
    if (!options.databaseUri.empty()) {
      auto uri = db::ParseDatabaseUri(options.databaseUri, fs::current_path().string(), error);
      if (uri) return uri;
      *error = "--database: " + *error;
      return std::nullopt;
    }
    return config.Resolve(kRunAlias, fs::current_path(), warnings);
  } catch (const ConfigError& e) {
    *error = e.what();
    return std::nullopt;
  }
}

// The one stop request of the run: signals and the window's close ask through it.
StopRequest stopRequest;
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) {
  if (stopSignal != 0) {
    // Asked twice: the operator means it. A kill leaves the database sound.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signal, &dfl, nullptr);
    raise(signal);
    return;
  }
  stopSignal = signal;
  stopRequest.Request(StopCause::kInterrupted);
}

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
}

// Why the report cannot be written to PATH, or "" when it can: found before the run,
// so that a long run does not end in an error for want of a writable folder. Nothing
// is created here.
std::string ReportPathProblem(const std::string& path) {
  const fs::path p(path);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return "it is a folder";
  const bool exists = fs::exists(p, ec);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!exists && !fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  const std::string target = exists ? p.string() : folder.string();
  if (::access(target.c_str(), W_OK) != 0) return target + ": " + std::strerror(errno);
  return {};
}

bool WriteReport(const std::string& path, const nlohmann::json& report) {
  std::ofstream out(path, std::ios::trunc);
  // A text of the database that is not UTF-8 (a value in another encoding) is written
  // with U+FFFD in place of its stray bytes, never an exception at the end of a run.
  out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::time_t startedAt = std::time(nullptr);
  const auto started = std::chrono::steady_clock::now();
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
  std::vector<std::string> warnings = config.warnings;
  auto uri = ResolveDatabase(options, config, &error, &warnings);
  for (const std::string& w : warnings) std::cerr << "quorvane: warning: " << w << "\n";
  if (!uri) return ConfigurationError(error);
  const bool server = uri->scheme == db::DatabaseUri::Scheme::Postgresql;
  // Never let the run create an empty database where a site's data was expected.
  // A path the system cannot look up (a name too long) is not found either, with the reason.
  std::error_code lookup;
  if (!server && !fs::is_regular_file(uri->path, lookup))
    return ConfigurationError("database not found: " + uri->path + (lookup ? " (" + lookup.message() + ")" : ""));
  if (!options.reportPath.empty()) {
    if (const std::string problem = ReportPathProblem(options.reportPath); !problem.empty())
      return ConfigurationError("--report " + options.reportPath + ": cannot write the report: " + problem);
  }
  if (!options.changesPath.empty()) {
    if (const std::string problem = ReportPathProblem(options.changesPath); !problem.empty())
      return ConfigurationError("--changes " + options.changesPath + ": cannot write the change list: " + problem);
  }

  // Held until the end of main, after the run's connection is closed (see RunLock).
  std::unique_ptr<db::HeldRunLock> lock;
  try {
    lock = db::TakeRunLock(*uri);
  } catch (const db::RunLockHeld& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    return kExitBusy;
  } catch (const db::DatabaseError& e) {
    std::cerr << "quorvane: " << e.what() << "\n";
    // A server that cannot be reached or refuses the login is a configuration matter.
    return server ? kExitConfiguration : kExitStopped;
  }
  CatchStopSignals();

  // A dry run works on a copy taken under the run lock (an SQLite file, also of a
  // server's database) and never opens the site's database for writing; the copy and
  // the change store live in a private folder removed at the end, and the site's run
  // marker is read, never written. The change list is recorded for a dry run (its
  // counts are the summary) and for --changes.
  std::optional<PrivateFolder> scratch;
  std::unique_ptr<db::ChangeRecorder> changes;
  db::DatabaseUri runDatabase = *uri;
  if (options.dryRun || !options.changesPath.empty()) {
    try {
      scratch.emplace();
      if (options.dryRun) {
        runDatabase = CopyDatabase(*uri, scratch->Path() / "copy.db");
      }
    } catch (const db::DatabaseError& e) {
      std::cerr << "quorvane: " << e.what() << "\n";
      return kExitStopped;
    }
    changes = db::MakeChangeRecorder(runDatabase, RunChangeListSettings((scratch->Path() / "changes.db").string(),
                                                                        options.changesPath));
  }

  const db::Date today = options.today ? *options.today : db::Today();
  RunInfo info{uri->Display(), today.ToIso(), config.file.string()};
  info.version = VersionText();
  info.startedAt = LocalTimeText(startedAt);
  info.listAllFailures = options.verbose;
  auto view = ui::MakeView(options.ui, isatty(STDERR_FILENO) != 0, &stopRequest, options.bell);
  RunReport report;

  RunEnvironment env;
  env.database = runDatabase;
  if (options.dryRun) env.copiedFrom = *uri;
  env.today = today;
  env.sites = config.sites;
  env.view = view.get();
  env.report = &report;
  env.stop = &stopRequest;

  std::optional<StoppedRun> stop;
  int exitCode = kExitCompleted;
  {
    TFrmQuorvane frm(env);
    if (changes) frm.RuzuConnection.RecordChanges(&*changes);
    view->AwaitStart();
    // The window keeps a run stopped on an error on screen; a person may start a new
    // one from there, which reports afresh.
    do {
      report = RunReport{};
      stop.reset();
      try {
        frm.FormActivate();
        exitCode = CompletedExitCode(report);
      } catch (...) {
        stop = DescribeStop(std::current_exception(), frm.Position());
        exitCode = stop->requested == StopCause::kInterrupted ? kExitSignalBase + stopSignal : kExitStopped;
        // Whatever the layer still holds in its grouped transaction is work done before
        // the error: store it, as the run promises. When the database undid it instead,
        // the report says so and counts none of it as done.
        try {
          if (frm.RuzuConnection.IsConnected()) {
            report.tryFailures = frm.RuzuConnection.Engine().TryFailureCount();
            frm.RuzuConnection.CommitWork();
          }
        } catch (const std::exception& e) {
          if (!frm.RuzuConnection.WorkUndone())
            stop->message += " (and storing the pending work failed: " + std::string(e.what()) + ")";
        }
        if (frm.RuzuConnection.WorkUndone()) {
          stop->workUndone = true;
          if (const RunPosition* at = frm.StoredUpTo()) stop->storedUpTo = *at;
          frm.CountOnlyStoredWork();
        }
        stop->nothingWritten = options.dryRun || (!stop->workUndone && frm.StoredUpTo() == nullptr);
        if (changes) changes->NoteFailedStatement();
      }
    } while (stop && stop->requested == StopCause::kNone && view->RunAgainAfterError(FormatErrorReport(*stop)));
    view->Finish();
  }

  info.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << FormatSummary(info, report, stop);
  if (changes && changes->Finished()) std::cout << FormatChangeCounts(changes->Counts(), options.dryRun);
  std::cout.flush();
  if (stop && stop->requested == StopCause::kNone) std::cerr << FormatErrorReport(*stop);

  if (changes && !changes->Error().empty()) {
    std::cerr << "quorvane: the change list is incomplete: " << changes->Error() << "\n";
    if (exitCode == kExitCompleted || exitCode == kExitSomeFailed) exitCode = kExitStopped;
  }
  if (!options.reportPath.empty() && !WriteReport(options.reportPath, ReportJson(info, report, exitCode, stop))) {
    std::cerr << "quorvane: cannot write the report " << options.reportPath << ": " << std::strerror(errno) << "\n";
    if (exitCode == kExitCompleted || exitCode == kExitSomeFailed) exitCode = kExitStopped;
  }
  return exitCode;
}
