/*
 * Runs the schema check on a read-only connection opened and closed here, turning all problems
 * into one DatabaseError, and starts the background value check over the columns the run reads.
 */
#include "app/Preflight.h"

#include "db/DatabaseError.h"
#include "db/SchemaCheck.h"
#include "db/DatabaseFactory.h"
#include "passes/ColumnsRead.h"

namespace quorvane {

void CheckDatabaseBeforeRun(const db::DatabaseUri& uri) {
  const std::unique_ptr<db::Database> database = db::OpenDatabase(uri, db::OpenMode::ReadOnly);
  const std::vector<std::string> problems = db::CheckAgainstSchema(*database);
  if (problems.empty()) return;
  // With two problems the message reads "(2 problems; nothing was written):", then one indented
  // line per problem.
  std::string message = "the database lacks what the run needs (" + std::to_string(problems.size()) +
                        (problems.size() == 1 ? " problem" : " problems") + "; nothing was written):";
  for (const std::string& p : problems) message += "\n    " + p;
  throw db::DatabaseError(message);
}

std::unique_ptr<db::BackgroundValueCheck> StartValueCheck(const db::DatabaseUri& database) {
  return std::make_unique<db::BackgroundValueCheck>(database, ColumnsTheRunReads(), kListedInvalidValues);
}

}  // namespace quorvane
