#include "app/Config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include <toml++/toml.h>

#include "db/AsciiCase.h"

namespace quorvane {
namespace fs = std::filesystem;

namespace {

std::string Where(const fs::path& file, int line) {
  if (line > 0) return file.string() + ":" + std::to_string(line);
  return file.string();
}

[[noreturn]] void Fail(const fs::path& file, int line, const std::string& message) {
  throw ConfigError(Where(file, line) + ": " + message);
}

std::optional<std::string> GetEnv(const ConfigSearch& search, const char* name) {
  if (search.getenv) return search.getenv(name);
  if (const char* v = std::getenv(name); v && *v) return std::string(v);
  return std::nullopt;
}

int LineOf(const toml::source_region& where) { return static_cast<int>(where.begin.line); }

// True when PATH exists. A path the system cannot look up (a name too long, a folder
// that cannot be read) does not; REASON then says why.
bool NamedFileExists(const fs::path& path, std::string& reason) {
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  reason = ec ? " (" + ec.message() + ")" : "";
  return exists;
}

// Whether a file is at a place of the search path; a place that cannot be looked into
// (an unreadable folder, a loop of links) is passed over like an empty one.
bool FoundOnSearchPath(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// A configuration is a few lines; a larger file is not one. The bound also keeps the
// TOML reader, which recurses once per part of a dotted key (a.b.c...), well within
// its stack: 16 KB hold at most some 8,000 parts, a fourth of what overflows.
constexpr std::size_t kMaxConfigBytes = 16 * 1024;

}  // namespace

std::optional<fs::path> FindConfigFile(const ConfigSearch& search) {
  // A file the user named must be there; silently running without it would use
  // another database than the one meant.
  std::string reason;
  if (!search.explicitPath.empty()) {
    if (!NamedFileExists(search.explicitPath, reason))
      throw ConfigError(search.explicitPath + ": configuration file not found" + reason);
    return fs::path(search.explicitPath);
  }
  if (auto v = GetEnv(search, "QUORVANE_CONFIG"); v && !v->empty()) {
    if (!NamedFileExists(*v, reason))
      throw ConfigError(*v + ": configuration file not found (named by QUORVANE_CONFIG)" + reason);
    return fs::path(*v);
  }
  const fs::path cwd = search.workingDir.empty() ? fs::current_path() : search.workingDir;
  if (fs::path local = cwd / "quorvane.toml"; FoundOnSearchPath(local)) return local;

  fs::path userDir;
  if (auto xdg = GetEnv(search, "XDG_CONFIG_HOME"); xdg && !xdg->empty())
    userDir = *xdg;
  else if (auto home = GetEnv(search, "HOME"); home && !home->empty())
    userDir = fs::path(*home) / ".config";
  if (!userDir.empty())
    if (fs::path user = userDir / "quorvane" / "quorvane.toml"; FoundOnSearchPath(user)) return user;

  if (fs::path system = search.systemDir / "quorvane.toml"; FoundOnSearchPath(system)) return system;
  return std::nullopt;
}

Config LoadConfig(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  if (!in || fs::is_directory(file, ec)) Fail(file, 0, "cannot read the configuration file");
  std::string text(kMaxConfigBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) Fail(file, 0, "cannot read the configuration file");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxConfigBytes) Fail(file, 0, "the configuration file is larger than 16 KB");

  toml::table doc;
  try {
    doc = toml::parse(text, file.string());
  } catch (const toml::parse_error& e) {
    Fail(file, LineOf(e.source()), std::string(e.description()));
  }

  Config config;
  config.file = file;

  for (auto&& [key, value] : doc) {
    if (key.str() == "aliases" || key.str() == "sites") continue;
    const std::string what = value.is_table() ? "section [" + std::string(key.str()) + "]"
                                              : "key \"" + std::string(key.str()) + "\"";
    config.warnings.push_back(Where(file, LineOf(key.source())) + ": unknown " + what +
                              " ignored (known sections: [aliases], [sites])");
  }

  if (toml::node* node = doc.get("aliases")) {
    config.hasAliasesSection = true;
    toml::table* aliases = node->as_table();
    if (!aliases) Fail(file, LineOf(node->source()), "[aliases] must be a table");
    for (auto&& [key, value] : *aliases) {
      const int line = LineOf(key.source());
      auto text = value.value<std::string>();
      if (!value.is_string() || !text) Fail(file, line, "alias \"" + std::string(key.str()) + "\" must be a text");
      const std::string lower = db::AsciiLower(key.str());
      if (auto seen = config.aliases.find(lower); seen != config.aliases.end())
        Fail(file, std::max(line, seen->second.line),
             "alias \"" + std::string(key.str()) + "\" is defined twice (names ignore letter case)");
      config.aliases[lower] = AliasEntry{std::string(key.str()), *text, line};
    }
  }

  if (toml::node* node = doc.get("sites")) {
    toml::table* sites = node->as_table();
    if (!sites) Fail(file, LineOf(node->source()), "[sites] must be a table");
    for (auto&& [key, value] : *sites) {
      const int line = LineOf(key.source());
      const auto profile = ProfileFromName(key.str());
      if (!profile)
        Fail(file, line, "unknown site profile \"" + std::string(key.str()) +
                             "\" (expected SiteA, SiteA1..SiteA4, SiteB..SiteE, SiteDx or SiteEx)");
      auto text = value.value<std::string>();
      if (!value.is_string() || !text) Fail(file, line, "site \"" + std::string(key.str()) + "\" must be a text");
      // An identifier of another length than usual still serves the whole match, but
      // the family rules compare fixed lengths: most likely a typing mistake.
      if (const std::size_t expected = ExpectedIdentifierLength(*profile); text->size() != expected)
        config.warnings.push_back(Where(file, line) + ": the " + std::string(key.str()) + " identifier has " +
                                  std::to_string(text->size()) + " characters, a " + std::string(key.str()) +
                                  " identifier has " + std::to_string(expected) +
                                  "; only an exact match of the whole identifier selects it");
      config.sites.Set(*profile, *text);
    }
  }
  return config;
}

Config LoadConfiguration(const ConfigSearch& search) {
  if (auto file = FindConfigFile(search)) return LoadConfig(*file);
  return Config{};
}

bool Config::HasAlias(const std::string& alias) const { return aliases.count(db::AsciiLower(alias)) > 0; }

db::DatabaseUri Config::Resolve(const std::string& alias, const fs::path& workingDir,
                                std::vector<std::string>* warnings) const {
  const fs::path cwd = workingDir.empty() ? fs::current_path() : workingDir;
  auto it = aliases.find(db::AsciiLower(alias));
  if (it == aliases.end()) {
    if (db::AsciiLower(alias) != db::AsciiLower(kRunAlias) || hasAliasesSection) {
      if (file.empty()) throw ConfigError("alias \"" + alias + "\" is not defined (no configuration file)");
      std::string defined;
      for (const auto& [lower, entry] : aliases) defined += (defined.empty() ? "" : ", ") + entry.name;
      Fail(file, 0, "alias \"" + alias + "\" is not defined in [aliases]" +
                        (defined.empty() ? std::string() : " (it defines " + defined + ")"));
    }
    if (warnings && !file.empty())
      warnings->push_back(file.string() + ": no [aliases] table, so \"" + alias + "\" is " +
                          kDefaultDatabaseFile + " in the working directory");
    std::string error;
    auto uri = db::ParseDatabaseUri(kDefaultDatabaseFile, cwd.string(), &error);
    if (!uri) throw ConfigError(error);
    return *uri;
  }
  const fs::path base = file.empty() ? cwd : fs::absolute(file).parent_path();
  std::string error;
  auto uri = db::ParseDatabaseUri(it->second.value, base.string(), &error);
  if (!uri) Fail(file, it->second.line, error);
  return *uri;
}

}  // namespace quorvane
