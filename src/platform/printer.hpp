// The printer LPT1: opened once at start; every line written reports a DOS I/O result.
#pragma once

#include <string>
#include <string_view>

namespace zuduzer {

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints one line followed by CR LF; 0 or the code of the failure (152 not ready, 159 out of
  // paper, 160 write fault, ...).
  virtual int WriteLine(std::string_view line) = 0;
  // Whether this user may write to the printer at all, printing nothing: 5 (access denied) when
  // the device or file refuses the user, with where naming it; else 0 (a printer that is off
  // or unplugged is only not ready, which the first line finds).
  virtual int CheckAccess(std::string& where) {
    (void)where;
    return 0;
  }
};

}  // namespace zuduzer
