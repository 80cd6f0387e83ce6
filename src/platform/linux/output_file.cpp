#include "platform/linux/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zuduzer {

std::string OutputFileText(std::span<const std::string> names, std::span<const LineLevel> levels) {
  static constexpr const char* kWords[] = {"off", "on", "flash"};
  std::string text;
  for (size_t i = 0; i < names.size() && i < levels.size(); ++i)
    text += names[i] + " " + kWords[static_cast<size_t>(levels[i])] + "\n";
  return text;
}

bool FileOutputs::Show(std::span<const LineLevel> levels, std::string& error) {
  const std::string text = OutputFileText(names_, levels);
  const std::string temporary = path_ + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written =
      fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int failure = errno;
  if (fd >= 0) close(fd);
  if (written && std::rename(temporary.c_str(), path_.c_str()) == 0) return true;
  if (written) failure = errno;
  error = "cannot write " + path_ + ": " + std::strerror(failure);
  unlink(temporary.c_str());
  return false;
}

}  // namespace zuduzer
