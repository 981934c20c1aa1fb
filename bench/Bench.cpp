// qv-bench: measures the integrity run against the scan floor on one database.
//
// The scan floor is the time the database takes to read once every column of every
// table the run reads: one aggregate query per table, max() of every column (the
// cheapest aggregate that still decodes each value; a logical column is read through a
// CASE and a blob by its length, which every backend's max() takes), on a warm cache.
// --floor NAME=SQL measures further floors, each on a session that first runs SQL (for
// example a server setting); the first floor is the one the run is compared with.
//
// The run is the real `quorvane` binary started on a fresh copy of the database for
// each measured run: a copy of the file (SQLite), or with --work URI --reset CMD, the
// database WORK after the shell command CMD has made it a fresh copy of the source (a
// server, where a database is cloned from a template). Its wall time and peak resident
// memory come from the operating system (wait4), its per-pass times and round trips to
// a server from its JSON report; the modelled time adds --rtt-ms per round trip, what a
// network between the run and its server would add. With --server-pids SQL, a session
// on WORK polls the process ids SQL returns while the run goes, and their peak resident
// memory (VmHWM of /proc/PID/status: a server on this machine) is reported. Each copy
// is then run a second time: that rerun is the nightly case, where most figures are
// already right and little is rewritten (the first run on a fresh copy also fills
// every null default of the sample data); --between CMD runs the shell command CMD
// before it, untimed: on a server, the upkeep (vacuum) that follows a night's writes
// there, which would otherwise still be going on while the rerun is timed. Each
// measured run follows a measurement of the floors. Figures printed are medians.
//
// Usage: qv-bench --db URI --quorvane BIN [--runs K] [--today YYYY-MM-DD] [--json OUT]
//                 [--work URI --reset CMD] [--floor NAME=SQL]... [--server-pids SQL]
//                 [--rtt-ms MS] [--between CMD]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/UriArgument.h"
#include "db/Catalog.h"
#include "db/Database.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"

namespace fs = std::filesystem;
using quorvane::db::Catalog;
using quorvane::db::ColumnKind;
using quorvane::db::Database;
using quorvane::db::DatabaseUri;
using quorvane::db::OpenDatabase;
using quorvane::db::OpenMode;
using quorvane::db::QuoteName;

namespace {

// Every table the integrity run reads.
const std::vector<std::string> kTablesRead = {
    "Order",  "Btran",   "BlHead", "Customer",  "Product", "OrdFinish", "InHead", "InTran",
    "OrderRolls", "OrdLam", "OrderExt", "Raw", "SysOptions", "System", "OrSched", "Cash",
    "OrdRaw", "PoTran",  "PoHead", "FilmCost",  "Plant",   "RawPlant",  "OrderTrans"};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The aggregate that reads one column of the floor.
std::string FloorAggregate(const quorvane::db::ColumnInfo& column) {
  const std::string name = QuoteName(column.name);
  switch (column.type.kind) {
    case ColumnKind::Logical: return "max(CASE WHEN " + name + " THEN 1 ELSE 0 END)";
    case ColumnKind::Blob: return "max(length(" + name + "))";
    default: return "max(" + name + ")";
  }
}

struct Floor {
  std::string name;
  std::string setUp;  // SQL run on the floor's session first, or ""
};

double ScanFloorOnce(const DatabaseUri& uri, const Floor& floor) {
  auto db = OpenDatabase(uri, OpenMode::ReadOnly);
  if (!floor.setUp.empty()) db->Exec(floor.setUp);
  Catalog catalog(*db);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& name : kTablesRead) {
    const auto* table = catalog.FindTable(name);
    if (!table) continue;
    std::string sql = "SELECT count(*)";
    for (const auto& c : table->columns) sql += ", " + FloorAggregate(c);
    sql += " FROM " + QuoteName(table->name);
    db->Prepare(sql)->Run();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak resident memory of a process on this machine, in KiB; 0 when unknown.
long PeakResidentKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Polls, on a session of its own, the server processes SQL names and keeps the largest
// peak resident memory seen among them, until stopped.
class ServerMemoryWatch {
 public:
  ServerMemoryWatch(const DatabaseUri& uri, std::string sql) {
    if (sql.empty()) return;
    thread_ = std::thread([this, uri, sql] {
      try {
        auto db = OpenDatabase(uri, OpenMode::ReadOnly);
        auto pids = db->Prepare(sql);
        while (!stop_) {
          pids->Reset();
          while (pids->Step()) peakKb_ = std::max(peakKb_.load(), PeakResidentKb(static_cast<long>(pids->ColumnInteger(0))));
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      } catch (const std::exception& e) {
        std::cerr << "qv-bench: server memory: " << e.what() << "\n";
      }
    });
  }
  // Stops polling; the peak seen, in KiB.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peakKb_;
  }
  ~ServerMemoryWatch() { Stop(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peakKb_{0};
  std::thread thread_;
};

struct RunFigures {
  double wall = 0;
  long peakRssKb = 0;
  long serverPeakKb = 0;
  int exitCode = -1;
  std::int64_t roundTrips = 0;
  std::map<std::string, double> passSeconds;
  std::map<std::string, std::int64_t> passRoundTrips;
};

struct Settings {
  std::string quorvane;
  std::string today;
  std::string serverPidsSql;
  std::string between;  // shell command run between a copy's first run and its rerun
};

RunFigures RunProgram(const Settings& s, const DatabaseUri& database, const fs::path& report) {
  RunFigures f;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> args = {s.quorvane, "--database", database.original, "--ui", "none", "--report", report.string()};
    if (!s.today.empty()) {
      args.push_back("--today-far");
      args.push_back("--today");
      args.push_back(s.today);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(s.quorvane.c_str(), argv.data());
    _exit(127);
  }
  ServerMemoryWatch server(database, s.serverPidsSql);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.serverPeakKb = server.Stop();
  f.peakRssKb = usage.ru_maxrss;
  f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::ifstream in(report);
  if (in) {
    try {
      const auto j = nlohmann::json::parse(in);
      f.roundTrips = j.value("roundTrips", std::int64_t{0});
      for (const auto& p : j.at("passes")) {
        const std::string name = p.at("name").get<std::string>();
        f.passSeconds[name] = p.at("seconds").get<double>();
        f.passRoundTrips[name] = p.value("roundTrips", std::int64_t{0});
      }
    } catch (const std::exception& e) {
      std::cerr << "qv-bench: cannot read the run report: " << e.what() << "\n";
    }
  }
  return f;
}

// A fresh copy of the source, run once, then run again on the same copy: WORK after
// RESET when given, else a copy of the source's file.
std::pair<RunFigures, RunFigures> RunOnFreshCopy(const Settings& s, const DatabaseUri& source,
                                                 const std::optional<DatabaseUri>& work, const std::string& reset) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("qv-bench-{}", getpid());
  fs::create_directories(dir);
  DatabaseUri target;
  if (work) {
    if (std::system(reset.c_str()) != 0) throw std::runtime_error("the reset command failed: " + reset);
    target = *work;
  } else {
    const fs::path copy = dir / "run.db";
    fs::copy_file(*source.File(), copy, fs::copy_options::overwrite_existing);
    target = quorvane::db::SqliteUri(copy.string());
  }
  RunFigures first = RunProgram(s, target, dir / "report1.json");
  if (!s.between.empty() && std::system(s.between.c_str()) != 0)
    throw std::runtime_error("the command between the runs failed: " + s.between);
  RunFigures second = RunProgram(s, target, dir / "report2.json");
  fs::remove_all(dir);
  return {first, second};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures the integrity run against the scan floor"};
  Settings settings;
  std::string dbText, workText, reset, jsonOut;
  std::vector<std::string> floorOptions;
  int runs = 3;
  double rttMs = 0.5;
  app.add_option("--db", dbText, "the sample database, a file or a URI (not modified)")->required();
  app.add_option("--quorvane", settings.quorvane, "the quorvane binary")->required()->check(CLI::ExistingFile);
  app.add_option("--runs", runs, "measured runs of each figure")->check(CLI::Range(1, 20));
  app.add_option("--today", settings.today, "the date the run treats as today");
  app.add_option("--json", jsonOut, "also write the figures as JSON");
  app.add_option("--work", workText, "the database the runs go to, made a fresh copy by --reset before each");
  app.add_option("--reset", reset, "shell command that makes --work a fresh copy of --db");
  app.add_option("--floor", floorOptions, "a further scan floor NAME=SQL, SQL run on its session first");
  app.add_option("--server-pids", settings.serverPidsSql,
                 "SQL, run on the work database, returning the server processes whose memory to watch");
  app.add_option("--rtt-ms", rttMs, "round-trip time of the modelled network, in ms");
  app.add_option("--between", settings.between,
                 "shell command run, untimed, between the first run on a copy and its rerun (a server's upkeep "
                 "of the night between)");
  CLI11_PARSE(app, argc, argv);

  const DatabaseUri source = quorvane::bench::UriArgument(dbText, "qv-bench");
  std::optional<DatabaseUri> work;
  if (!workText.empty()) work = quorvane::bench::UriArgument(workText, "qv-bench");
  if (work.has_value() == reset.empty()) {
    std::cerr << "qv-bench: --work and --reset go together\n";
    return 2;
  }
  if (!work && !source.File()) {
    std::cerr << "qv-bench: a database without a file of its own needs --work and --reset\n";
    return 2;
  }
  std::vector<Floor> floors = {{"scan floor", ""}};
  for (const std::string& f : floorOptions) {
    const auto eq = f.find('=');
    floors.push_back({eq == std::string::npos ? f : f.substr(0, eq), eq == std::string::npos ? "" : f.substr(eq + 1)});
  }

  std::map<std::string, std::vector<double>> floorSeconds;
  std::vector<RunFigures> results;
  std::vector<double> rerunWalls, rerunTrips;
  try {
    ScanFloorOnce(source, floors[0]);  // warm the cache
    for (int i = 0; i < runs; ++i) {
      // The floors are taken right before each run: the speed of a shared machine
      // drifts over minutes, and the ratio should compare the two under the same
      // conditions.
      for (const Floor& f : floors) floorSeconds[f.name].push_back(ScanFloorOnce(source, f));
      auto [first, second] = RunOnFreshCopy(settings, source, work, reset);
      for (const RunFigures* r : {&first, &second}) {
        if (r->exitCode != 0 && r->exitCode != 3) {
          std::cerr << "qv-bench: the run exited with code " << r->exitCode << "\n";
          return 1;
        }
      }
      results.push_back(first);
      rerunWalls.push_back(second.wall);
      rerunTrips.push_back(static_cast<double>(second.roundTrips));
    }
  } catch (const std::exception& e) {
    std::cerr << "qv-bench: " << e.what() << "\n";
    return 1;
  }

  std::vector<double> walls, rss, serverRss, trips;
  std::map<std::string, std::vector<double>> passes, passTrips;
  std::vector<std::string> passOrder;
  for (const auto& r : results) {
    walls.push_back(r.wall);
    rss.push_back(static_cast<double>(r.peakRssKb));
    serverRss.push_back(static_cast<double>(r.serverPeakKb));
    trips.push_back(static_cast<double>(r.roundTrips));
    for (const auto& [name, s] : r.passSeconds) {
      if (!passes.count(name)) passOrder.push_back(name);
      passes[name].push_back(s);
      passTrips[name].push_back(static_cast<double>(r.passRoundTrips.at(name)));
    }
  }
  const double floor = Median(floorSeconds[floors[0].name]);
  const double wall = Median(walls);
  const double roundTrips = Median(trips);
  const double rerun = Median(rerunWalls);
  const double rerunRoundTrips = Median(rerunTrips);
  const double rtt = rttMs / 1000.0;
  const bool server = roundTrips > 0;

  if (source.File()) {
    const double size = static_cast<double>(fs::file_size(*source.File())) / (1024.0 * 1024.0);
    std::cout << fmt::format("database      {} ({:.0f} MiB)\n", *source.File(), size);
  } else {
    std::cout << fmt::format("database      {}\n", source.Display());
  }
  for (const Floor& f : floors) std::cout << fmt::format("{:<14}{:8.2f} s\n", f.name, Median(floorSeconds[f.name]));
  for (const auto& name : passOrder) {
    std::cout << fmt::format("  {:<12}{:8.2f} s", name, Median(passes[name]));
    if (server) std::cout << fmt::format("   {:9.0f} round trips", Median(passTrips[name]));
    std::cout << "\n";
  }
  std::cout << fmt::format("run (total)   {:8.2f} s\n", wall);
  std::cout << fmt::format("run / floor   {:8.2f}\n", floor > 0 ? wall / floor : 0.0);
  std::cout << fmt::format("peak memory   {:8.1f} MiB\n", Median(rss) / 1024.0);
  if (!settings.serverPidsSql.empty())
    std::cout << fmt::format("server memory {:8.1f} MiB   (peak resident, the server's own processes)\n",
                             Median(serverRss) / 1024.0);
  if (server) {
    std::cout << fmt::format("round trips   {:8.0f}\n", roundTrips);
    std::cout << fmt::format("modelled      {:8.2f} s   (the run + {} ms per round trip)\n", wall + roundTrips * rtt, rttMs);
  }
  std::cout << fmt::format("rerun         {:8.2f} s   (the same copy again: the nightly case)\n", rerun);
  std::cout << fmt::format("rerun / floor {:8.2f}\n", floor > 0 ? rerun / floor : 0.0);
  if (server) {
    std::cout << fmt::format("rerun trips   {:8.0f}\n", rerunRoundTrips);
    std::cout << fmt::format("rerun modelled{:8.2f} s\n", rerun + rerunRoundTrips * rtt);
  }

  if (!jsonOut.empty()) {
    nlohmann::json j;
    j["database"] = source.Display();
    j["scanFloorSeconds"] = floor;
    for (const Floor& f : floors) j["floors"][f.name] = Median(floorSeconds[f.name]);
    j["runSeconds"] = wall;
    j["peakRssMiB"] = Median(rss) / 1024.0;
    j["serverPeakRssMiB"] = Median(serverRss) / 1024.0;
    j["roundTrips"] = roundTrips;
    j["modelledSeconds"] = wall + roundTrips * rtt;
    j["rerunSeconds"] = rerun;
    j["rerunRoundTrips"] = rerunRoundTrips;
    j["rerunModelledSeconds"] = rerun + rerunRoundTrips * rtt;
    for (const auto& name : passOrder) {
      j["passes"][name] = Median(passes[name]);
      j["passRoundTrips"][name] = Median(passTrips[name]);
    }
    std::ofstream(jsonOut) << j.dump(2) << "\n";
  }
  return 0;
}
