// Config: the configuration file of quorvane (TOML) and the resolution of the alias
// "Ruzu" to a database.
//
// The file is the first of: --config FILE; $QUORVANE_CONFIG; ./quorvane.toml;
// $XDG_CONFIG_HOME/quorvane/quorvane.toml (else ~/.config/quorvane/quorvane.toml);
// /etc/quorvane/quorvane.toml. A file named explicitly (option or variable) must exist;
// the others are used only when present. No file at all is a valid configuration.
// [aliases] maps alias names (any letter case) to database URIs (a bare path is
// SQLite; relative paths are relative to the file's folder); [sites] overrides the
// compiled-in site identifiers. Any error throws ConfigError, whose message names the
// file and, where known, the line.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/SiteProfiles.h"
#include "db/DatabaseUri.h"

namespace quorvane {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The alias the run connects through.
inline constexpr const char* kRunAlias = "Ruzu";
// The database "Ruzu" means when no configuration names it.
inline constexpr const char* kDefaultDatabaseFile = "Ruzu.db";

// Where the configuration file is looked for. The defaults are the process's own;
// tests replace them.
struct ConfigSearch {
  std::string explicitPath;  // --config FILE, or ""
  std::function<std::optional<std::string>(const char*)> getenv;  // null: the process environment
  std::filesystem::path workingDir;                              // empty: the current directory
  std::filesystem::path systemDir = "/etc/quorvane";
};

// The file to read, or nullopt when there is none. Throws ConfigError when a file
// named explicitly does not exist.
std::optional<std::filesystem::path> FindConfigFile(const ConfigSearch& search);

struct AliasEntry {
  std::string name;   // as written
  std::string value;  // the URI text
  int line = 0;       // where it was written
};

struct Config {
  std::filesystem::path file;  // empty when there was no configuration file
  std::map<std::string, AliasEntry> aliases;  // key: the name in lower case
  bool hasAliasesSection = false;             // the file has an [aliases] table
  SiteIdentifiers sites;
  // What the file holds that the program does not use or that looks mistaken (unknown
  // sections and keys, identifiers of an unexpected length), "FILE:LINE: message".
  std::vector<std::string> warnings;

  // True when the file defines ALIAS (any letter case).
  bool HasAlias(const std::string& alias) const;

  // The database ALIAS stands for. "Ruzu" without a configuration file, or with a file
  // that has no [aliases] table, is Ruzu.db in WORKINGDIR (a note goes to WARNINGS
  // when a file was read). An alias missing from an [aliases] table is an error, for
  // "Ruzu" too: a misspelt name must not quietly send the run to another database.
  // Throws ConfigError (unknown alias or scheme, empty path) naming the file and line.
  db::DatabaseUri Resolve(const std::string& alias, const std::filesystem::path& workingDir,
                          std::vector<std::string>* warnings = nullptr) const;
};

// Reads FILE. Throws ConfigError "FILE:LINE: message" for unreadable files, TOML
// errors, aliases or site identifiers that are not texts, unknown site profiles;
// what is only doubtful goes to Config::warnings.
Config LoadConfig(const std::filesystem::path& file);

// FindConfigFile + LoadConfig; an empty Config when there is no file.
Config LoadConfiguration(const ConfigSearch& search);

}  // namespace quorvane
