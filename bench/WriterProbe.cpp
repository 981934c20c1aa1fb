// qv-writer-probe: another program writing to the database all the time, to measure
// how long the integrity run makes it wait.
//
// It updates one row of "Order" at a time in its own transaction (a column the run
// never writes), as order-entry programs do, on a connection with a 5 s busy timeout,
// the common setting, and waits a little between its writes. When it stops (after
// --seconds, or at SIGINT/SIGTERM) it prints how many writes it made, how many failed
// with "database is locked", and the longest and median wait of one write.
//
// Usage: qv-writer-probe --db FILE [--seconds S] [--pause-ms M]
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

namespace {

std::atomic<bool> stopping{false};

void OnSignal(int) { stopping = true; }

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  double seconds = 60;
  int pauseMs = 20;
  CLI::App app{"Writes to the database like another program, and measures its waits", "qv-writer-probe"};
  app.add_option("--db", path, "The database")->required();
  app.add_option("--seconds", seconds, "How long to write");
  app.add_option("--pause-ms", pauseMs, "Pause between two writes");
  CLI11_PARSE(app, argc, argv);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "qv-writer-probe: cannot open %s\n", path.c_str());
    return 1;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* update = nullptr;
  if (sqlite3_prepare_v2(db,
                         "UPDATE \"Order\" SET \"Name\" = \"Name\" WHERE rowid = "
                         "(abs(random()) % (SELECT max(rowid) FROM \"Order\")) + 1",
                         -1, &update, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "qv-writer-probe: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  std::vector<double> waits;
  int locked = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopping && std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = sqlite3_step(update);
    sqlite3_reset(update);
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc == SQLITE_BUSY) ++locked;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
  std::sort(waits.begin(), waits.end());
  const double longest = waits.empty() ? 0 : waits.back();
  const double median = waits.empty() ? 0 : waits[waits.size() / 2];
  std::printf("writes %zu, failed (database is locked) %d, longest wait %.3f s, median wait %.4f s\n", waits.size(),
              locked, longest, median);
  return locked == 0 ? 0 : 3;
}
