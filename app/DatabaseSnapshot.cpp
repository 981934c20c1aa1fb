#include "app/DatabaseSnapshot.h"

#include <sqlite3.h>

#include "db/DatabaseError.h"
#include "db/sqlite/SqliteDatabase.h"

namespace quorvane {

void CopyDatabase(const std::string& source, const std::filesystem::path& target) {
  db::SqliteDatabase from(source, db::SqliteDatabase::Mode::ReadOnly);
  db::SqliteDatabase to(target.string(), db::SqliteDatabase::Mode::Create);
  sqlite3_backup* backup = sqlite3_backup_init(to.Handle(), "main", from.Handle(), "main");
  if (!backup) throw db::DatabaseError("cannot copy the database " + source + ": " + to.ErrorMessage());
  // All pages in one step: one read transaction on the original, so the copy is one
  // consistent state.
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE || finish != SQLITE_OK)
    throw db::DatabaseError("cannot copy the database " + source + " for the dry run: " + to.ErrorMessage(),
                            step != SQLITE_DONE ? step : finish);
}

}  // namespace quorvane
