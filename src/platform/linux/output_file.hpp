// Output lines shown in a file, to try the relay outputs without hardware and for tests: one
// line per output, "NAME on", "NAME off" or (a lamp) "NAME flash", the whole file replaced at
// each change, so that a reader never sees half of one.
#pragma once

#include <string>
#include <vector>

#include "platform/output_lines.hpp"

namespace zuduzer {

class FileOutputs : public OutputLines {
 public:
  FileOutputs(std::string path, std::vector<std::string> names)
      : path_(std::move(path)), names_(std::move(names)) {}
  bool Show(std::span<const LineLevel> levels, std::string& error) override;
  bool ShowsFlash() const override { return true; }

 private:
  std::string path_;
  std::vector<std::string> names_;
};

// The file's text for these levels.
std::string OutputFileText(std::span<const std::string> names, std::span<const LineLevel> levels);

}  // namespace zuduzer
