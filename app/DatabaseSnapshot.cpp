#include "app/DatabaseSnapshot.h"

#include "db/DatabaseFactory.h"

namespace quorvane {

db::DatabaseUri CopyDatabase(const db::DatabaseUri& source, const std::filesystem::path& target) {
  return db::OpenDatabase(source, db::OpenMode::ReadOnly)->CopyInto(target.string());
}

}  // namespace quorvane
