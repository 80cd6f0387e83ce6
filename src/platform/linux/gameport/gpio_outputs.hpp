// The relay outputs on GPIO lines: the wired outputs' lines requested as outputs of one chip,
// off at first, each on at its active level. Lines that fail are requested again at the next
// change. A released line (the program ended or died) is driven no more: the wiring's pull
// resistor then drops its relay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/gameport/gpio_chip.hpp"
#include "platform/linux/gameport/gpio_device.hpp"
#include "platform/output_lines.hpp"

namespace zuduzer {

class GpioOutputs : public OutputLines {
 public:
  GpioOutputs(std::unique_ptr<GpioDevice> device, OutputChoice choice);
  ~GpioOutputs() override;

  // Finds the chip and the lines and requests them, all off. False with error.
  bool Open(std::string& error);
  bool Show(std::span<const LineLevel> levels, std::string& error) override;

 private:
  // The levels of the wired lines, bit i for the request's line i.
  uint64_t LevelsOf(std::span<const LineLevel> levels) const;

  std::unique_ptr<GpioDevice> device_;
  GpioChipFinder chip_;
  OutputChoice choice_;
  std::vector<size_t> wired_;      // the choice's lines that are wired, in request order
  std::vector<uint32_t> offsets_;  // their offsets
  bool requested_ = false;
};

// null with error when the chip or a line cannot be used.
std::unique_ptr<OutputLines> MakeGpioOutputs(std::unique_ptr<GpioDevice> device,
                                             const OutputChoice& choice, std::string& error);

// The machine's output lines: "file:PATH" a file, anything else a GPIO chip of this machine.
std::unique_ptr<OutputLines> MakeOutputLines(const OutputChoice& choice, std::string& error);

}  // namespace zuduzer
