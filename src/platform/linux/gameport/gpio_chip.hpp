// A GPIO chip and its lines found as the user names them (a path, gpiochipN, N, or the chip's
// name or label; a line's offset or its name), with every failure put into words. The contact
// inputs and the relay outputs find theirs alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/gameport/gpio_device.hpp"

namespace zuduzer {

class GpioChipFinder {
 public:
  explicit GpioChipFinder(GpioDevice& device) : device_(device) {}

  // Opens the chip that wanted names on the device. False with error.
  bool Open(const std::string& wanted, std::string& error);
  // The offset of a line given by its number or its name on the open chip. False with error
  // ("GPIO chip gpiochip0 has no line 60 ...").
  bool FindLine(const std::string& line, uint32_t& offset, std::string& error);
  // Whether any of the lines is held by another program or driver. False with error.
  bool CheckFree(std::span<const uint32_t> offsets, std::string& error);
  bool LineInfo(uint32_t offset, GpioLineInfo& info, std::string& error);

  const GpioChipInfo& Info() const { return chip_; }
  const std::string& Text() const { return text_; }  // "GPIO chip gpiochip0"

 private:
  bool OpenPath(const std::string& path, std::string& error);

  GpioDevice& device_;
  GpioChipInfo chip_;
  std::string text_;
  std::vector<std::string> names_;  // the lines' names, read once a line is given by name
};

// "17,27,22"
std::string OffsetList(std::span<const uint32_t> offsets);

}  // namespace zuduzer
