// qv-writer-probe: another program writing to the database all the time, to measure
// how long the integrity run makes it wait.
//
// It updates one row of "Order" at a time in its own transaction (a column the run
// never writes), as order-entry programs do, on a connection opened as the tools open
// one (the backend's lock wait limit: 10 s), and waits a little between its writes. The
// row is picked at random among the row identities the table had when the probe
// started. When it stops (after --seconds, or at SIGINT/SIGTERM) it prints how many
// writes it made, how many failed (a lock it waited for past the limit, or any other
// error), and the longest and median wait of one write.
//
// Usage: qv-writer-probe --db URI [--seconds S] [--pause-ms M]
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/DatabaseUri.h"
#include "bench/UriArgument.h"

namespace {

std::atomic<bool> stopping{false};

void OnSignal(int) { stopping = true; }

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvane::db;
  std::string uriText;
  double seconds = 60;
  int pauseMs = 20;
  CLI::App app{"Writes to the database like another program, and measures its waits", "qv-writer-probe"};
  app.add_option("--db", uriText, "The database (a file or a URI)")->required();
  app.add_option("--seconds", seconds, "How long to write");
  app.add_option("--pause-ms", pauseMs, "Pause between two writes");
  CLI11_PARSE(app, argc, argv);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  std::unique_ptr<Database> db;
  std::unique_ptr<Statement> update;
  std::int64_t lowest = 0, highest = 0;
  try {
    db = OpenDatabase(quorvane::bench::UriArgument(uriText, "qv-writer-probe"), OpenMode::ReadWrite);
    const std::string id = db->GetDialect().rowIdentity;
    auto range = db->Prepare("SELECT min(" + id + "), max(" + id + ") FROM \"Order\"");
    if (range->Step()) {
      lowest = range->ColumnInteger(0);
      highest = range->ColumnInteger(1);
    }
    update = db->Prepare("UPDATE \"Order\" SET \"Name\" = \"Name\" WHERE " + id + " = " + db->GetDialect().Parameter(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv-writer-probe: %s\n", e.what());
    return 1;
  }
  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> row(lowest, std::max(lowest, highest));
  std::vector<double> waits;
  int failed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopping && std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    try {
      update->Reset();
      update->Bind(1, Value(row(random)));
      update->Run();
    } catch (const DatabaseError&) {
      ++failed;
    }
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  update.reset();
  db.reset();
  std::sort(waits.begin(), waits.end());
  const double longest = waits.empty() ? 0 : waits.back();
  const double median = waits.empty() ? 0 : waits[waits.size() / 2];
  std::printf("writes %zu, failed (lock wait past its limit, or another error) %d, longest wait %.3f s, median wait %.4f s\n",
              waits.size(), failed, longest, median);
  return failed == 0 ? 0 : 3;
}
