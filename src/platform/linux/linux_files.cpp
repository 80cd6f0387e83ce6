#include "platform/linux/linux_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace zuduzer {
namespace {

struct ErrnoCode {
  int error;
  int code;
};

// How the file system's errors show to the program; docs/IO_ERRORS.md explains the choices.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, io::kFileNotFound},       {ENOTDIR, io::kPathNotFound},
    {ENAMETOOLONG, io::kPathNotFound}, {ELOOP, io::kPathNotFound},
    {EMFILE, io::kTooManyOpenFiles},   {ENFILE, io::kTooManyOpenFiles},
    {EACCES, io::kAccessDenied},       {EPERM, io::kAccessDenied},
    {EISDIR, io::kAccessDenied},       {ETXTBSY, io::kAccessDenied},
    {EBUSY, io::kAccessDenied},        {ENOMEM, 8},  // DOS: insufficient memory
    {ENOSPC, io::kDiskWriteError},     {EDQUOT, io::kDiskWriteError},
    {EFBIG, io::kDiskWriteError},      {EROFS, io::kWriteProtected},
    {ENXIO, io::kDeviceNotReady},      {ENODEV, io::kDeviceNotReady},
    {ENOMEDIUM, io::kDeviceNotReady},  {EIO, io::kHardwareFailure},
};

bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

char LowerAscii(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

int LastError() {
  return DosCodeFromErrno(errno);
}

// A descriptor that closes itself; Close() reports the result of closing.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? io::kOk : LastError();
  }

 private:
  int fd_;
};

// Opens without waiting (a FIFO must not hang the program) and accepts only regular files.
int OpenRegular(const std::string& path, int flags, Fd& fd, mode_t mode = 0666) {
  fd.Reset(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode));
  if (!fd.Valid()) return LastError();
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return LastError();
  if (!S_ISREG(st.st_mode)) return io::kAccessDenied;
  return io::kOk;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return io::kOk;
}

int SyncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return LastError();
  }
  return io::kOk;
}

// Finds the file of a name in the directory, letter case aside. path is the existing file's
// path, or that of a new file of the name.
int Locate(const std::filesystem::path& directory, std::string_view name, std::string& path,
           bool& exists) {
  exists = false;
  if (!PlainName(name)) return io::kPathNotFound;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno == ENOENT ? io::kPathNotFound : LastError();
  // The exact name wins; among other spellings the first in byte order, so the choice is stable.
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (!SameIgnoringCase(candidate, name)) continue;
    if (candidate == name || !found || candidate < *found) found = std::string(candidate);
    if (candidate == name) break;
  }
  ::closedir(dir);
  exists = found.has_value();
  path = (directory / (exists ? *found : std::string(name))).string();
  return io::kOk;
}

int CheckWritable(const std::string& path) {
  Fd fd(-1);
  if (int code = OpenRegular(path, O_WRONLY, fd); code != io::kOk) return code;
  return fd.Close();
}

// A new file beside path, for writing a replacement of it.
int CreateTemporary(const std::string& path, std::string& tempPath, Fd& fd) {
  size_t slash = path.rfind('/');
  std::string directory = path.substr(0, slash + 1);
  std::string name = path.substr(slash + 1);
  for (int attempt = 0;; ++attempt) {
    tempPath = directory;
    tempPath.append(".").append(name).append(".new-").append(std::to_string(::getpid()));
    tempPath.append("-").append(std::to_string(attempt));
    fd.Reset(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Valid()) return io::kOk;
    if (errno != EEXIST || attempt >= 100) return LastError();
  }
}

// Makes a rename durable. Some file systems cannot sync a directory; the file's data is already
// on disk, so that is not a failure.
void SyncDirectory(const std::filesystem::path& directory) {
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) SyncFd(dir.Get());
}

}  // namespace

int DosCodeFromErrno(int error) {
  if (error == 0) return io::kOk;
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error == error) return entry.code;
  }
  return io::kAccessDenied;
}

int LinuxFiles::Read(std::string_view name, std::string& contents) {
  contents.clear();
  std::string path;
  bool exists = false;
  if (int code = Locate(directory_, name, path, exists); code != io::kOk) return code;
  if (!exists) return io::kFileNotFound;
  Fd fd(-1);
  if (int code = OpenRegular(path, O_RDONLY, fd); code != io::kOk) return code;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      contents.clear();
      return LastError();
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  return io::kOk;
}

int LinuxFiles::Create(std::string_view name, std::string_view contents) {
  std::string path;
  bool exists = false;
  if (int code = Locate(directory_, name, path, exists); code != io::kOk) return code;
  Fd fd(-1);
  if (int code = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, fd); code != io::kOk) return code;
  if (int code = WriteAll(fd.Get(), contents); code != io::kOk) return code;
  return fd.Close();
}

int LinuxFiles::Replace(std::string_view name, std::string_view contents) {
  std::string path;
  bool exists = false;
  if (int code = Locate(directory_, name, path, exists); code != io::kOk) return code;
  // A file that could not be emptied in place must not be replaced either.
  struct stat old {};
  if (exists) {
    if (int code = CheckWritable(path); code != io::kOk) return code;
    if (::stat(path.c_str(), &old) != 0) return LastError();
  }
  std::string tempPath;
  Fd fd(-1);
  if (int code = CreateTemporary(path, tempPath, fd); code != io::kOk) return code;
  if (exists) ::fchmod(fd.Get(), old.st_mode & 07777);  // keep the old file's permissions
  int code = WriteAll(fd.Get(), contents);
  if (code == io::kOk) code = SyncFd(fd.Get());
  if (int closed = fd.Close(); code == io::kOk) code = closed;
  if (code == io::kOk && ::rename(tempPath.c_str(), path.c_str()) != 0) code = LastError();
  if (code != io::kOk) {
    ::unlink(tempPath.c_str());
    return code;
  }
  SyncDirectory(directory_);
  return io::kOk;
}

int LinuxFiles::ProbeCreate(std::string_view name, size_t bytes) {
  std::string path;
  bool exists = false;
  if (int code = Locate(directory_, name, path, exists); code != io::kOk) return code;
  if (exists) {
    if (int code = CheckWritable(path); code != io::kOk) return code;
  }
  // Replace needs a new file in the directory, whether or not the file exists.
  std::string tempPath;
  Fd fd(-1);
  if (int code = CreateTemporary(path, tempPath, fd); code != io::kOk) return code;
  // An empty file needs no block; the space the contents will need is allocated and freed again.
  int code = io::kOk;
  if (bytes > 0) code = DosCodeFromErrno(::posix_fallocate(fd.Get(), 0, static_cast<off_t>(bytes)));
  fd.Close();
  ::unlink(tempPath.c_str());
  return code;
}

int LinuxFiles::Rename(std::string_view from, std::string_view to) {
  std::string fromPath;
  std::string toPath;
  bool exists = false;
  if (int code = Locate(directory_, from, fromPath, exists); code != io::kOk) return code;
  if (!exists) return io::kFileNotFound;
  if (int code = Locate(directory_, to, toPath, exists); code != io::kOk) return code;
  if (::rename(fromPath.c_str(), toPath.c_str()) != 0) return LastError();
  SyncDirectory(directory_);
  return io::kOk;
}

int LinuxFiles::Append(std::string_view name, std::string_view text) {
  std::string path;
  bool exists = false;
  if (int code = Locate(directory_, name, path, exists); code != io::kOk) return code;
  if (!exists) return io::kFileNotFound;
  Fd fd(-1);
  if (int code = OpenRegular(path, O_RDWR, fd); code != io::kOk) return code;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return LastError();
  // A byte 26 in the last 128 bytes marks the old end of the text: cut the file there.
  off_t size = st.st_size;
  off_t tailStart = std::max<off_t>(0, size - 128);
  char tail[128];
  ssize_t got = ::pread(fd.Get(), tail, static_cast<size_t>(size - tailStart), tailStart);
  if (got < 0) return LastError();
  const char* cut = std::find(tail, tail + got, '\x1A');
  if (cut != tail + got) {
    size = tailStart + (cut - tail);
    if (::ftruncate(fd.Get(), size) != 0) return LastError();
  }
  if (::lseek(fd.Get(), size, SEEK_SET) < 0) return LastError();
  int code = WriteAll(fd.Get(), text);
  if (code == io::kOk) code = SyncFd(fd.Get());
  // A line that did not reach the disk whole is taken off again, so that the next line does
  // not run on from a fragment of it.
  if (code != io::kOk) {
    if (::ftruncate(fd.Get(), size) == 0) SyncFd(fd.Get());
    return code;
  }
  return fd.Close();
}

void LinuxFiles::LogDamage(std::string_view name, std::string_view damage) {
  std::string line = std::string(name) + ": " + std::string(damage);
  if (log) {
    log(line);
  } else {
    LogLine(line, LogPriority::Warning);
  }
}

}  // namespace zuduzer
