// A tiny file system mounted on a fresh directory and filled to its last block: a disk with no
// free space but room for new (empty) files. Mounting needs root; where it is refused,
// Mounted() is false and the test skips.
#pragma once

#include <filesystem>

namespace zuduzer::fake {

class FullDisk {
 public:
  FullDisk();
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace zuduzer::fake
