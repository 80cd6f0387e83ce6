// The kernel's GPIO character device, version 2 of its interface, in the few calls the contact
// backend and the relay outputs need. Everything above these calls is tested with a fake of this
// interface; the real class below only passes them on as ioctls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/gameport/contact_backends.hpp"

struct gpio_v2_line_request;

namespace zuduzer {

struct GpioChipInfo {
  std::string name;   // the kernel's name: gpiochip0
  std::string label;  // what the driver calls it, maybe empty
  uint32_t lines = 0;
};

struct GpioLineInfo {
  std::string name;      // maybe empty
  std::string consumer;  // who holds the line, maybe empty even when held
  bool used = false;
};

struct GpioLineRequest {
  std::vector<uint32_t> offsets;  // at most 64
  bool activeLow = true;
  GpioBias bias = GpioBias::PullUp;
  uint32_t debounceUs = 0;
  bool edgeEvents = true;  // each change of a line is an event on EventFd()
};

// One chip and one request of its lines at a time. Each call answers 0 or an errno value.
class GpioDevice {
 public:
  virtual ~GpioDevice() = default;
  // The chip devices of this machine (/dev/gpiochipN), in order of N.
  virtual std::vector<std::string> ChipPaths() = 0;
  // Opens a chip, closing any chip and request before.
  virtual int OpenChip(const std::string& path, GpioChipInfo& info) = 0;
  virtual int LineInfo(uint32_t offset, GpioLineInfo& info) = 0;
  // Requests the lines as inputs.
  virtual int RequestLines(const GpioLineRequest& request) = 0;
  // Requests the lines as outputs, driven at once at levels (bit i: line i high), so that no
  // line shows another level first.
  virtual int RequestOutputs(const std::vector<uint32_t>& offsets, uint64_t levels) = 0;
  // Drives the lines of an output request: bit i high for line i.
  virtual int SetLevels(uint64_t levels) = 0;
  // Bit i: the request's line i is active (after active-low and the kernel's debounce).
  virtual int ReadLines(uint64_t& active) = 0;
  // Readable while edge events wait; -1 without a request with edge events.
  virtual int EventFd() = 0;
  // Takes the waiting edge events without waiting (the levels are read with ReadLines).
  virtual void TakeEvents() = 0;
  virtual void Close() = 0;
};

// The real device: the request's file descriptor gives the edge events.
class KernelGpio : public GpioDevice {
 public:
  KernelGpio() = default;
  ~KernelGpio() override { Close(); }
  KernelGpio(const KernelGpio&) = delete;
  KernelGpio& operator=(const KernelGpio&) = delete;

  std::vector<std::string> ChipPaths() override;
  int OpenChip(const std::string& path, GpioChipInfo& info) override;
  int LineInfo(uint32_t offset, GpioLineInfo& info) override;
  int RequestLines(const GpioLineRequest& request) override;
  int RequestOutputs(const std::vector<uint32_t>& offsets, uint64_t levels) override;
  int SetLevels(uint64_t levels) override;
  int ReadLines(uint64_t& active) override;
  int EventFd() override { return edgeEvents_ ? requestFd_ : -1; }
  void TakeEvents() override;
  void Close() override;

 private:
  // Asks the chip for the request and keeps its descriptor; 0 or an errno value.
  int TakeRequest(gpio_v2_line_request& raw);

  int chipFd_ = -1;
  int requestFd_ = -1;
  uint64_t mask_ = 0;
  bool edgeEvents_ = false;
};

}  // namespace zuduzer
