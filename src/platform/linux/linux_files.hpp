// Text files in one directory of the Linux file system, with DOS I/O result codes mapped from
// errno. The real program uses the current directory; tests use a fresh temporary one.
#pragma once

#include <filesystem>

#include "platform/files.hpp"
#include "platform/linux/state_log.hpp"

namespace zuduzer {

// The DOS I/O result code for an errno value.
int DosCodeFromErrno(int error);

class LinuxFiles : public Files {
 public:
  explicit LinuxFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

  int Read(std::string_view name, std::string& contents) override;
  int Create(std::string_view name, std::string_view contents) override;
  int Replace(std::string_view name, std::string_view contents) override;
  int ProbeCreate(std::string_view name, size_t bytes) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Append(std::string_view name, std::string_view text) override;
  void LogDamage(std::string_view name, std::string_view damage) override;

  // Where LogDamage's lines go: the log (standard error while the program runs) unless set.
  LogSink log;

 private:
  std::filesystem::path directory_;
};

}  // namespace zuduzer
