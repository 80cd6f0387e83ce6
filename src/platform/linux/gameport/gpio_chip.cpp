#include "platform/linux/gameport/gpio_chip.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/text.hpp"

namespace zuduzer {
namespace {

std::string FileName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string OpenError(const std::string& path, int error) {
  if (error == ENOTTY || error == EINVAL) return path + " is not a GPIO chip";
  std::string text = "cannot open GPIO chip " + path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) {
    text +=
        " (the user needs read and write access to it: run as root, or join the group that "
        "owns it)";
  }
  return text;
}

}  // namespace

bool GpioChipFinder::OpenPath(const std::string& path, std::string& error) {
  names_.clear();
  int failure = device_.OpenChip(path, chip_);
  if (failure != 0) {
    error = OpenError(path, failure);
    return false;
  }
  text_ = "GPIO chip " + (chip_.name.empty() ? path : chip_.name);
  return true;
}

bool GpioChipFinder::Open(const std::string& wanted, std::string& error) {
  if (wanted.find('/') != std::string::npos) return OpenPath(wanted, error);
  uint32_t number = 0;
  std::string deviceName = text::ParseWhole(wanted, number) ? "gpiochip" + wanted : wanted;
  std::vector<std::string> paths = device_.ChipPaths();
  if (paths.empty()) {
    error = "this machine has no GPIO chip (no /dev/gpiochip*)";
    return false;
  }
  // By its device's name first, which needs no other chip opened.
  for (const std::string& path : paths) {
    if (FileName(path) == deviceName) return OpenPath(path, error);
  }
  // Then by the name or the label each chip gives.
  std::string found;
  std::string failures;
  for (const std::string& path : paths) {
    std::string failure;
    if (!OpenPath(path, failure)) {
      failures += "; " + failure;
      continue;
    }
    if (chip_.name == wanted || chip_.label == wanted) return true;
    found += (found.empty() ? "" : ", ") + chip_.name;
    if (!chip_.label.empty()) found += " (" + chip_.label + ")";
  }
  error = "no GPIO chip is called '" + wanted + "'";
  if (!found.empty()) error += "; this machine has " + found;
  error += failures;
  return false;
}

bool GpioChipFinder::LineInfo(uint32_t offset, GpioLineInfo& info, std::string& error) {
  int failure = device_.LineInfo(offset, info);
  if (failure == 0) return true;
  error =
      "cannot read line " + std::to_string(offset) + " of " + text_ + ": " + std::strerror(failure);
  if (failure == ENOTTY || failure == EINVAL) {
    error += " (this needs version 2 of the kernel's GPIO interface, Linux 5.10 or later)";
  }
  return false;
}

bool GpioChipFinder::FindLine(const std::string& line, uint32_t& offset, std::string& error) {
  if (text::ParseWhole(line, offset)) {
    if (offset < chip_.lines) return true;
    error = text_ + " has no line " + line;
    if (chip_.lines > 0) error += " (its lines are 0 to " + std::to_string(chip_.lines - 1) + ")";
    return false;
  }
  for (uint32_t i = static_cast<uint32_t>(names_.size()); i < chip_.lines; ++i) {
    GpioLineInfo info;
    if (!LineInfo(i, info, error)) return false;
    names_.push_back(info.name);
  }
  auto named = std::find(names_.begin(), names_.end(), line);
  if (named == names_.end()) {
    error = text_ + " has no line named '" + line + "'";
    return false;
  }
  offset = static_cast<uint32_t>(named - names_.begin());
  return true;
}

bool GpioChipFinder::CheckFree(std::span<const uint32_t> offsets, std::string& error) {
  for (uint32_t offset : offsets) {
    GpioLineInfo info;
    if (!LineInfo(offset, info, error)) return false;
    if (!info.used) continue;
    error = "line " + std::to_string(offset);
    if (!info.name.empty()) error += " (" + info.name + ")";
    error += " of " + text_ + " is in use by " +
             (info.consumer.empty() ? "another program or driver (the kernel does not say which)"
                                    : "\"" + info.consumer + "\"");
    return false;
  }
  return true;
}

std::string OffsetList(std::span<const uint32_t> offsets) {
  std::string text;
  for (uint32_t offset : offsets) text += (text.empty() ? "" : ",") + std::to_string(offset);
  return text;
}

}  // namespace zuduzer
