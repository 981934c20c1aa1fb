#include "app/DatabaseSnapshot.h"

#include <memory>

#include "app/Preflight.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"

namespace quorvane {

namespace {

// The tables the run empties and fills again without their being part of the
// conventions: their rows before the run belong in the change list too.
const std::vector<std::string> kWorkTables = {"SetTemp"};

db::DatabaseUri CopyServerIntoFile(const db::DatabaseUri& source, const std::filesystem::path& target,
                                   const tools::CopyProgress& progress) {
  CheckDatabaseBeforeRun(source);
  const std::unique_ptr<db::Database> from = db::OpenDatabase(source, db::OpenMode::ReadOnly);
  const db::DatabaseUri copy = db::SqliteUri(target.string());
  const std::unique_ptr<db::Database> to = db::OpenDatabase(copy, db::OpenMode::Create);
  // The file keeps SQLite's default page cache (a load made disposable would take a
  // large one), so that the copy's memory stays small whatever the database's size:
  // a commit per table costs little beside the reads.
  // Every read of the copy, the catalogue's included, sees one snapshot; the session
  // can only read, so the transaction can only read too.
  const std::string& beginSnapshot = from->GetDialect().snapshotBeginWork;
  if (beginSnapshot.empty())
    throw db::DatabaseError("cannot copy the database " + source.Display() + " for the dry run in one snapshot");
  from->Exec(beginSnapshot);
  tools::CopyOptions options;
  options.keepRowNumbers = true;
  options.workTables = kWorkTables;
  tools::CopyConventionTables(*from, copy, *to, progress, options);
  from->Exec("COMMIT");
  return copy;
}

}  // namespace

db::DatabaseUri CopyDatabase(const db::DatabaseUri& source, const std::filesystem::path& target,
                             const tools::CopyProgress& progress) {
  if (source.scheme == db::DatabaseUri::Scheme::Sqlite)
    return db::OpenDatabase(source, db::OpenMode::ReadOnly)->CopyInto(target.string());
  return CopyServerIntoFile(source, target, progress);
}

}  // namespace quorvane
