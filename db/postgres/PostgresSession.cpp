/*
 * Builds the SET text a new session runs: fixed output formats and encoding, then a lock limit and
 * a statement limit from SessionSettings, unless the URI options already name them.
 */
#include "db/postgres/PostgresSession.h"

#include <fmt/format.h>

namespace quorvane::db {

std::string SessionSetUp(const SessionSettings& s, std::string_view uriOptions) {
  std::string text =
      "SET DateStyle = 'ISO, MDY'; SET IntervalStyle = 'postgres'; SET TimeZone = 'UTC'; "
      "SET extra_float_digits = 1; SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; "
      "SET bytea_output = 'hex'; SET client_min_messages = warning; SET jit = off";
  // A plain substring test: any mention of the setting's name in the options skips its SET, so the
  // URI's value holds.
  if (uriOptions.find("lock_timeout") == std::string_view::npos)
    text += fmt::format("; SET lock_timeout = {}", s.lockTimeoutMs);
  if (uriOptions.find("statement_timeout") == std::string_view::npos)
    text += fmt::format("; SET statement_timeout = {}", s.statementTimeoutMs);
  return text;
}

}  // namespace quorvane::db
