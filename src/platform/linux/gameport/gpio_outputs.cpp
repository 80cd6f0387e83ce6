/*
 * Maps the caller's list of output levels onto the bits of one GPIO request. Open resolves each
 * wired output to an offset and fills wired_ and offsets_ in step, so that one index serves both
 * and is also the request's bit. LevelsOf uses that mapping for the first request, for each Show
 * and for the switch-off in the destructor. requested_ tells whether a request is held; while it
 * is false, Show runs Open before it sets anything.
 */
#include "platform/linux/gameport/gpio_outputs.hpp"

#include <algorithm>
#include <cstring>

#include "platform/linux/output_file.hpp"

namespace zuduzer {

// chip_ refers to the device that device_ owns, so device_ must stay declared before chip_.
GpioOutputs::GpioOutputs(std::unique_ptr<GpioDevice> device, OutputChoice choice)
    : device_(std::move(device)), chip_(*device_), choice_(std::move(choice)) {}

GpioOutputs::~GpioOutputs() {
  // Off before the lines are released: a line the kernel leaves driven shows no stale relay.
  if (requested_) device_->SetLevels(LevelsOf(std::vector<LineLevel>(choice_.lines.size())));
  device_->Close();
}

bool GpioOutputs::Open(std::string& error) {
  requested_ = false;
  if (!chip_.Open(choice_.device, error)) return false;
  wired_.clear();
  offsets_.clear();
  for (size_t i = 0; i < choice_.lines.size(); ++i) {
    const OutputLine& line = choice_.lines[i];
    // An unwired output takes no bit: if only the first of three is unwired, wired_ is {1, 2} and
    // output 1 gets bit 0.
    if (line.line.empty()) continue;
    uint32_t offset = 0;
    if (!chip_.FindLine(line.line, offset, error)) {
      error = line.name + ": " + error;
      return false;
    }
    // Compared by offset, since two different texts may resolve to the same line.
    auto same = std::find(offsets_.begin(), offsets_.end(), offset);
    if (same != offsets_.end()) {
      error = choice_.lines[wired_[static_cast<size_t>(same - offsets_.begin())]].name + " and " +
              line.name + " both name line " + std::to_string(offset) + " of " + chip_.Text();
      return false;
    }
    wired_.push_back(i);
    offsets_.push_back(offset);
  }
  if (offsets_.empty()) {
    error = "no output names its line";
    return false;
  }
  if (!chip_.CheckFree(offsets_, error)) return false;
  const std::vector<LineLevel> off(choice_.lines.size());
  if (int failure = device_->RequestOutputs(offsets_, LevelsOf(off)); failure != 0) {
    error = "cannot request lines " + OffsetList(offsets_) + " of " + chip_.Text() +
            " as outputs: " + std::strerror(failure);
    return false;
  }
  requested_ = true;
  return true;
}

uint64_t GpioOutputs::LevelsOf(std::span<const LineLevel> levels) const {
  uint64_t bits = 0;
  for (size_t bit = 0; bit < wired_.size(); ++bit) {
    const size_t i = wired_[bit];
    const bool on = i < levels.size() && levels[i] != LineLevel::Off;
    // The request sets no active-low flag, so the inversion happens here: an active-low line gets
    // 1 when off and 0 when on. Outputs beyond the end of levels count as off.
    if (on != choice_.lines[i].activeLow) bits |= uint64_t{1} << bit;
  }
  return bits;
}

bool GpioOutputs::Show(std::span<const LineLevel> levels, std::string& error) {
  if (!requested_ && !Open(error)) {
    device_->Close();
    return false;
  }
  if (int failure = device_->SetLevels(LevelsOf(levels)); failure != 0) {
    error = "cannot set lines " + OffsetList(offsets_) + " of " + chip_.Text() + ": " +
            std::strerror(failure);
    // Clearing this makes the next Show look up the chip and lines again through Open.
    requested_ = false;
    device_->Close();
    return false;
  }
  return true;
}

std::unique_ptr<OutputLines> MakeGpioOutputs(std::unique_ptr<GpioDevice> device,
                                             const OutputChoice& choice, std::string& error) {
  auto outputs = std::make_unique<GpioOutputs>(std::move(device), choice);
  if (!outputs->Open(error)) return nullptr;
  return outputs;
}

std::unique_ptr<OutputLines> MakeOutputLines(const OutputChoice& choice, std::string& error) {
  if (choice.device.starts_with("file:")) {
    std::vector<std::string> names;
    for (const OutputLine& line : choice.lines) names.push_back(line.name);
    auto file = std::make_unique<FileOutputs>(choice.device.substr(5), std::move(names));
    // Showing the initial levels at once makes a file that fails come back as null here, not at
    // the first change.
    if (!file->Show(std::vector<LineLevel>(choice.lines.size()), error)) return nullptr;
    return file;
  }
  return MakeGpioOutputs(std::make_unique<KernelGpio>(), choice, error);
}

}  // namespace zuduzer
