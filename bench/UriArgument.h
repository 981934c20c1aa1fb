// UriArgument: the database a benchmark program's --db names (a file, "sqlite:PATH" or
// a "postgresql://" URI, relative paths from the working directory), or an exit with a
// one-line message naming PROGRAM when the text names no database this build knows.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/DatabaseUri.h"

namespace quorvane::bench {

inline db::DatabaseUri UriArgument(const std::string& text, const char* program) {
  std::string error;
  auto uri = db::ParseDatabaseUri(text, std::filesystem::current_path().string(), &error);
  if (!uri) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(2);
  }
  return *uri;
}

}  // namespace quorvane::bench
