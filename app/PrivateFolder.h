// PrivateFolder: a folder of this process's own under the system's temporary folder
// ($TMPDIR, else /tmp), readable by its owner only, removed with everything in it when
// the object goes away (also when the run stops on an error or is interrupted; a
// process killed outright leaves it behind, named quorvane-*).
#pragma once

#include <filesystem>
#include <string>

namespace quorvane {

class PrivateFolder {
 public:
  // Throws db::DatabaseError when the folder cannot be made.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvane
