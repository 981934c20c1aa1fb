// PostgresSession: the settings a session is given when it opens, and why.
//
// The dialect's rules must not depend on how a server or a role is configured, so
// every setting they touch is stated: dates come out as ISO text (DateStyle ISO, the
// form SQLite holds them in), the time zone is UTC (the run stores dates, never
// instants, so no local offset may shift one), floats come out exactly (the shortest
// text that reads back as the same double), strings are UTF-8 and backslashes in
// literals are plain characters (standard_conforming_strings). A lock wait has a
// limit, so that a row another program holds fails one record instead of stalling
// the night; a statement may get a limit too. Compiling plans to machine code (jit)
// is off: the run's statements are many and short, and a server compiles one whose
// estimate is high (a correlated sum per row) for seconds before it runs in less. The URI's own options ("options=-c
// lock_timeout=2s") may state either limit, and then that one holds.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::db {

struct SessionSettings {
  int lockTimeoutMs = 10000;     // longest wait for a lock another session holds
  int statementTimeoutMs = 0;    // longest run of one statement; 0: no limit
  int connectTimeoutSeconds = 10;
};

// The SET statements of a new session, as one text; a limit that URI_OPTIONS (the
// connection's "options" value) name is left as they set it.
std::string SessionSetUp(const SessionSettings& settings, std::string_view uriOptions = {});

}  // namespace quorvane::db
