// The printer LPT1: opened once at start; every line written reports a DOS I/O result.
#pragma once

#include <string_view>

namespace zuduzer {

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints one line followed by CR LF; 0 or the code of the failure (152 not ready, 159 out of
  // paper, 160 write fault, ...).
  virtual int WriteLine(std::string_view line) = 0;
};

}  // namespace zuduzer
