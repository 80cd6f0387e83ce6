// Text files in the program's directory, with DOS I/O result codes (0 = success; the codes that
// the device-error texts know: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 101 disk full, 150 write-protected, ...). Each call opens, acts and closes.
#pragma once

#include <string>
#include <string_view>

namespace zuduzer {

namespace io {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDeviceNotReady = 152;
inline constexpr int kPrinterNoPaper = 159;
inline constexpr int kDeviceWriteFault = 160;
inline constexpr int kHardwareFailure = 162;
}  // namespace io

class Files {
 public:
  virtual ~Files() = default;

  // Opens a file for reading, its name matched without regard to letter case, and reads all of
  // it into contents (the text rules of TextReader apply to what comes back).
  virtual int Read(std::string_view name, std::string& contents) = 0;

  // Creates the file, or empties it (reusing an existing file whose name differs only in
  // case), and writes contents.
  virtual int Create(std::string_view name, std::string_view contents) = 0;

  // Replaces the file as a whole: the contents go to a temporary file in the same directory,
  // are flushed to disk, and the temporary file is renamed over the old one. The result is that
  // of creating the temporary file (or of the rename).
  virtual int Replace(std::string_view name, std::string_view contents) = 0;

  // Tests that the file could be created now with the given number of bytes, without changing
  // an existing file: the space is taken on the disk for a moment, so that a disk without a
  // free block fails here and not at the save.
  virtual int ProbeCreate(std::string_view name, size_t bytes) = 0;

  // Gives a file another name in one step, replacing the file of that name (letter case aside);
  // durable on disk before it returns. A missing file gives 2.
  virtual int Rename(std::string_view from, std::string_view to) = 0;

  // Notes in the program's log what is wrong with the contents of a file that was read anyway
  // (the user is told nothing on the panel).
  virtual void LogDamage(std::string_view name, std::string_view damage) = 0;

  // Opens an existing file for appending (a missing file gives 2; a byte 26 in its last 128
  // bytes first cuts the file there) and writes text; durable on disk before it returns.
  virtual int Append(std::string_view name, std::string_view text) = 0;
};

}  // namespace zuduzer
