// DatabaseUri: where a database is, as written in the configuration or on the command
// line: "sqlite:PATH", a bare PATH (SQLite), or "postgresql://user:pass@host/db".
//
// Relative SQLite paths are taken relative to BASEDIR (the configuration file's folder,
// or the working directory for the command line). A PostgreSQL URI goes to the server
// backend as written (OpenDatabase in DatabaseFactory.h). Display() never shows a password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::db {

struct DatabaseUri {
  enum class Scheme { Sqlite, Postgresql };
  Scheme scheme = Scheme::Sqlite;
  std::string path;      // SQLite: the file path (made absolute against baseDir if relative)
  std::string original;  // the text as given

  // For messages: the URI with any password replaced by "***".
  std::string Display() const;
  // The file the database is (SQLite: path), or nullopt for a database a server
  // holds, which has no file of its own to lock, copy or put a marker beside.
  std::optional<std::string> File() const;
};

// Parses TEXT. On a malformed or unknown scheme returns nullopt and sets ERROR.
std::optional<DatabaseUri> ParseDatabaseUri(std::string_view text, const std::string& baseDir,
                                            std::string* error);

// TEXT with the password of any "scheme://user:password@" part masked.
std::string MaskPassword(std::string_view text);

}  // namespace quorvane::db
