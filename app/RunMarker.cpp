/*
 * Keeps the "<database>.running" marker. Its path is fixed at construction, Begin reads the
 * earlier marker and then overwrites it, and Completed removes it. Each step does nothing when the
 * database has no file, and file errors are not reported.
 */
#include "app/RunMarker.h"

#include "app/LocalTime.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorvane {
namespace fs = std::filesystem;

RunMarker::RunMarker(const db::DatabaseUri& database) {
  const std::optional<std::string> file = database.File();
  if (!file) return;
  std::error_code ec;
  const fs::path real = fs::canonical(*file, ec);
  // When canonical fails, for example because the file does not exist, the path as given is used.
  path_ = (ec ? fs::path(*file) : real).string() + ".running";
}

std::optional<std::string> RunMarker::Read() const {
  std::optional<std::string> earlier;
  std::error_code ec;
  if (path_.empty() || !fs::exists(path_, ec)) return earlier;
  std::ifstream in(path_);
  std::string line;
  std::getline(in, line);
  // A marker that exists but is empty or cannot be read still counts as an earlier run that did
  // not complete.
  earlier = line.empty() ? "at an unknown time" : line;
  return earlier;
}

std::optional<std::string> RunMarker::Begin() {
  std::optional<std::string> earlier = Read();
  if (path_.empty()) return earlier;
  std::ofstream out(path_, std::ios::trunc);
  out << "started " << LocalTimeText() << " by process " << ::getpid() << "\n";
  return earlier;
}

void RunMarker::Completed() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove(path_, ec);
}

}  // namespace quorvane
