#include "db/DatabaseUri.h"

#include <cctype>
#include <filesystem>

namespace quorvane::db {

std::string MaskPassword(std::string_view text) {
  std::string s(text);
  const auto scheme = s.find("://");
  if (scheme == std::string::npos) return s;
  const auto at = s.find('@', scheme + 3);
  if (at == std::string::npos) return s;
  const auto colon = s.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return s;
  return s.substr(0, colon + 1) + "***" + s.substr(at);
}

namespace {

// The scheme TEXT begins with ("mysql" of "mysql://h/db", "sqlit" of "sqlit:x.db"), or
// "" when it begins with none: a scheme is a letter and at least one more letter,
// digit, "+", "-" or "." before a colon. Bare paths rarely look like that, and one
// that does is meant as ./PATH.
std::string_view SchemeOf(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return {};
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return text.substr(0, colon);
}

}  // namespace

std::string DatabaseUri::Display() const {
  if (scheme == Scheme::Sqlite) return "sqlite:" + path;
  return MaskPassword(original);
}

std::optional<DatabaseUri> ParseDatabaseUri(std::string_view text, const std::string& baseDir,
                                            std::string* error) {
  DatabaseUri uri;
  uri.original = std::string(text);
  std::string_view rest = text;
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    uri.scheme = DatabaseUri::Scheme::Postgresql;
    return uri;
  }
  if (text.starts_with("sqlite:")) {
    rest = text.substr(7);
    if (rest.starts_with("//")) rest.remove_prefix(2);  // sqlite://path
  } else if (const auto scheme = SchemeOf(text); !scheme.empty()) {
    if (error) *error = "unknown database scheme \"" + std::string(scheme) + "\" in \"" + MaskPassword(text) +
                        "\" (expected sqlite:, postgresql:// or a file path; a file whose name looks like "
                        "this is reached as ./NAME)";
    return std::nullopt;
  }
  if (rest.empty()) {
    if (error) *error = "empty database path in \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  std::filesystem::path p{std::string(rest)};
  if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
  uri.path = p.lexically_normal().string();
  return uri;
}

std::optional<std::string> DatabaseUri::File() const {
  if (scheme == Scheme::Sqlite) return path;
  return std::nullopt;
}

}  // namespace quorvane::db
