// qv-bench: measures the integrity run against the scan floor on one database.
//
// The scan floor is the time SQLite takes to read once every column of every table the
// run reads: one aggregate query per table, max() of every column (the cheapest aggregate
// that still decodes each value), on a warm page cache. The run is the real
// `quorvane` binary started on a fresh copy of the database for each measured run; its
// wall time and peak resident memory come from the operating system (wait4), its
// per-pass times from its JSON report. Each copy is then run a second time: that rerun is
// the nightly case, where most figures are already right and little is rewritten (the
// first run on a fresh copy also fills every null default of the sample data). Each
// measured run follows a measurement of the floor. Figures printed are medians.
//
// Usage: qv-bench --db FILE --quorvane BIN [--runs K] [--today YYYY-MM-DD] [--json OUT]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/Catalog.h"
#include "db/SqlQuote.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace fs = std::filesystem;
using quorvane::db::Catalog;
using quorvane::db::QuoteName;
using quorvane::db::SqliteDatabase;
using quorvane::db::SqliteStatement;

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

double ScanFloorOnce(const std::string& path) {
  SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
  Catalog catalog(db);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& name : kTablesRead) {
    const auto* table = catalog.FindTable(name);
    if (!table) continue;
    std::string sql = "SELECT count(*)";
    for (const auto& c : table->columns) sql += ", max(" + QuoteName(c.name) + ")";
    sql += " FROM " + QuoteName(table->name);
    SqliteStatement st(db, sql);
    st.Run();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RunFigures {
  double wall = 0;
  long peakRssKb = 0;
  int exitCode = -1;
  std::map<std::string, double> passSeconds;
};

RunFigures RunProgram(const std::string& quorvane, const fs::path& database, const fs::path& report,
                      const std::string& today) {
  RunFigures f;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string db = "sqlite:" + database.string();
    std::vector<std::string> args = {quorvane, "--database", db, "--ui", "none", "--report", report.string()};
    if (!today.empty()) {
      args.push_back("--today-far");
      args.push_back("--today");
      args.push_back(today);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execv(quorvane.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peakRssKb = usage.ru_maxrss;
  f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  std::ifstream in(report);
  if (in) {
    try {
      const auto j = nlohmann::json::parse(in);
      for (const auto& p : j.at("passes")) f.passSeconds[p.at("name").get<std::string>()] = p.at("seconds").get<double>();
    } catch (const std::exception& e) {
      std::cerr << "qv-bench: cannot read the run report: " << e.what() << "\n";
    }
  }
  return f;
}

// A fresh copy of SOURCE, run once, then run again on the same copy.
std::pair<RunFigures, RunFigures> RunOnFreshCopy(const std::string& quorvane, const std::string& source,
                                                 const std::string& today) {
  const fs::path work = fs::temp_directory_path() / fmt::format("qv-bench-{}", getpid());
  fs::create_directories(work);
  const fs::path copy = work / "run.db";
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
  RunFigures first = RunProgram(quorvane, copy, work / "report1.json", today);
  RunFigures second = RunProgram(quorvane, copy, work / "report2.json", today);
  fs::remove_all(work);
  return {first, second};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures the integrity run against the scan floor"};
  std::string dbPath, quorvane, today, jsonOut;
  int runs = 3;
  app.add_option("--db", dbPath, "the sample database (not modified)")->required()->check(CLI::ExistingFile);
  app.add_option("--quorvane", quorvane, "the quorvane binary")->required()->check(CLI::ExistingFile);
  app.add_option("--runs", runs, "measured runs of each figure")->check(CLI::Range(1, 20));
  app.add_option("--today", today, "the date the run treats as today");
  app.add_option("--json", jsonOut, "also write the figures as JSON");
  CLI11_PARSE(app, argc, argv);

  ScanFloorOnce(dbPath);  // warm the page cache
  std::vector<double> floors;
  std::vector<RunFigures> results;
  std::vector<double> rerunWalls;
  for (int i = 0; i < runs; ++i) {
    // The floor is taken right before each run: the speed of a shared machine drifts
    // over minutes, and the ratio should compare the two under the same conditions.
    floors.push_back(ScanFloorOnce(dbPath));
    auto [first, second] = RunOnFreshCopy(quorvane, dbPath, today);
    for (const RunFigures* r : {&first, &second}) {
      if (r->exitCode != 0 && r->exitCode != 3) {
        std::cerr << "qv-bench: the run exited with code " << r->exitCode << "\n";
        return 1;
      }
    }
    results.push_back(first);
    rerunWalls.push_back(second.wall);
  }

  std::vector<double> walls;
  std::vector<double> rss;
  std::map<std::string, std::vector<double>> passes;
  std::vector<std::string> passOrder;
  for (const auto& r : results) {
    walls.push_back(r.wall);
    rss.push_back(static_cast<double>(r.peakRssKb));
    for (const auto& [name, s] : r.passSeconds) {
      if (!passes.count(name)) passOrder.push_back(name);
      passes[name].push_back(s);
    }
  }
  const double floor = Median(floors);
  const double wall = Median(walls);
  const double size = static_cast<double>(fs::file_size(dbPath)) / (1024.0 * 1024.0);

  std::cout << fmt::format("database      {} ({:.0f} MiB)\n", dbPath, size);
  std::cout << fmt::format("scan floor    {:8.2f} s\n", floor);
  for (const auto& name : passOrder) std::cout << fmt::format("  {:<12}{:8.2f} s\n", name, Median(passes[name]));
  std::cout << fmt::format("run (total)   {:8.2f} s\n", wall);
  std::cout << fmt::format("run / floor   {:8.2f}\n", floor > 0 ? wall / floor : 0.0);
  std::cout << fmt::format("peak memory   {:8.1f} MiB\n", Median(rss) / 1024.0);
  const double rerun = Median(rerunWalls);
  std::cout << fmt::format("rerun         {:8.2f} s   (the same copy again: the nightly case)\n", rerun);
  std::cout << fmt::format("rerun / floor {:8.2f}\n", floor > 0 ? rerun / floor : 0.0);

  if (!jsonOut.empty()) {
    nlohmann::json j;
    j["database"] = dbPath;
    j["scanFloorSeconds"] = floor;
    j["runSeconds"] = wall;
    j["peakRssMiB"] = Median(rss) / 1024.0;
    j["rerunSeconds"] = rerun;
    for (const auto& name : passOrder) j["passes"][name] = Median(passes[name]);
    std::ofstream(jsonOut) << j.dump(2) << "\n";
  }
  return 0;
}
