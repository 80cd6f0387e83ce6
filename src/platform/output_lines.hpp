// Relay outputs that a remote part drives (a horn, a common alarm, a lamp per point): lines that
// are on or off, and lamps that may flash. The machine makes them (GPIO lines, or a file that
// shows them), the part says what each should show.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zuduzer {

enum class LineLevel : uint8_t { Off, On, Flash };

class OutputLines {
 public:
  virtual ~OutputLines() = default;
  // Shows one level per line, in the order of the choice they were made from. Flash comes only
  // when ShowsFlash; else the caller turns the line on and off itself. False with error when the
  // lines cannot be set now; the next call tries again.
  virtual bool Show(std::span<const LineLevel> levels, std::string& error) = 0;
  // Whether Flash is shown as such (a file says "flash"), not by the caller's turns.
  virtual bool ShowsFlash() const { return false; }
};

// One output as the settings name it: its name ("horn", "lamp.3"), the line that carries it
// (a GPIO line's offset or name; empty: not wired), and whether it is on at the low level.
struct OutputLine {
  std::string name;
  std::string line;
  bool activeLow = false;
};

// The outputs of one run: where they go ("file:PATH", or a GPIO chip as a path, gpiochipN, N,
// its name or its label) and every output, wired or not.
struct OutputChoice {
  std::string device;
  std::vector<OutputLine> lines;
};

// The machine's maker of output lines, which the host hands to the part that drives them. The
// lines start off. Null with error (naming what cannot be used) when they cannot be had.
using OutputLinesMaker = std::unique_ptr<OutputLines> (*)(const OutputChoice& choice,
                                                          std::string& error);

}  // namespace zuduzer
