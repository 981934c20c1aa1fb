#include "db/postgres/PostgresSession.h"

#include <fmt/format.h>

namespace quorvane::db {

std::string SessionSetUp(const SessionSettings& s) {
  return fmt::format(
      "SET DateStyle = 'ISO, MDY'; SET IntervalStyle = 'postgres'; SET TimeZone = 'UTC'; "
      "SET extra_float_digits = 1; SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; "
      "SET bytea_output = 'hex'; SET lock_timeout = {}; SET statement_timeout = {}; "
      "SET client_min_messages = warning",
      s.lockTimeoutMs, s.statementTimeoutMs);
}

}  // namespace quorvane::db
