#include "fakes/full_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zuduzer::fake {

FullDisk::FullDisk() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zuduzer-full-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  if (!mounted_) return;
  int fd = ::open((path_ / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  char block[4096] = {};
  while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
  }
  while (fd >= 0 && ::write(fd, block, 1) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

FullDisk::~FullDisk() {
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

}  // namespace zuduzer::fake
