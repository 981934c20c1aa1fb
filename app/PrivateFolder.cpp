#include "app/PrivateFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "db/DatabaseError.h"

namespace quorvane {
namespace fs = std::filesystem;

PrivateFolder::PrivateFolder() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  std::string pattern = ((ec ? fs::path("/tmp") : base) / "quorvane-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
  if (!::mkdtemp(name.data()))
    throw db::DatabaseError("cannot make a temporary folder in " + pattern.substr(0, pattern.size() - 16) + ": " +
                            std::strerror(errno));
  path_ = name.data();
}

PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace quorvane
