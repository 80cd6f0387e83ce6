#include "platform/linux/gameport/gpio_device.hpp"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "text/text.hpp"

namespace zuduzer {
namespace {

constexpr char kConsumer[] = "zuduzer";

std::string FixedText(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

// gpiochip12 sorts after gpiochip9; -1 for a name without a number.
int ChipNumber(const std::string& path) {
  const size_t digits = path.find_last_not_of("0123456789") + 1;
  int number = 0;
  return text::ParseWhole(std::string_view(path).substr(digits), number) ? number : -1;
}

uint64_t BiasFlag(GpioBias bias) {
  switch (bias) {
    case GpioBias::PullUp:
      return GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    case GpioBias::PullDown:
      return GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
    case GpioBias::Off:
      break;
  }
  return GPIO_V2_LINE_FLAG_BIAS_DISABLED;
}

}  // namespace

std::vector<std::string> KernelGpio::ChipPaths() {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("gpiochip") && ChipNumber(name) >= 0) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return ChipNumber(a) < ChipNumber(b);
  });
  return paths;
}

int KernelGpio::OpenChip(const std::string& path, GpioChipInfo& info) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  gpiochip_info raw{};
  if (ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &raw) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  chipFd_ = fd;
  info = {FixedText(raw.name, sizeof raw.name), FixedText(raw.label, sizeof raw.label), raw.lines};
  return 0;
}

int KernelGpio::LineInfo(uint32_t offset, GpioLineInfo& info) {
  gpio_v2_line_info raw{};
  raw.offset = offset;
  if (ioctl(chipFd_, GPIO_V2_GET_LINEINFO_IOCTL, &raw) != 0) return errno;
  info = {FixedText(raw.name, sizeof raw.name), FixedText(raw.consumer, sizeof raw.consumer),
          (raw.flags & GPIO_V2_LINE_FLAG_USED) != 0};
  return 0;
}

namespace {

// A request of the lines at offsets, without its flags; mask: one bit per line.
bool StartRequest(const std::vector<uint32_t>& offsets, gpio_v2_line_request& raw, uint64_t& mask) {
  size_t count = offsets.size();
  if (count == 0 || count > GPIO_V2_LINES_MAX) return false;
  raw = {};
  std::copy(offsets.begin(), offsets.end(), raw.offsets);
  raw.num_lines = static_cast<uint32_t>(count);
  std::memcpy(raw.consumer, kConsumer, sizeof kConsumer);
  mask = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
  return true;
}

}  // namespace

int KernelGpio::RequestLines(const GpioLineRequest& request) {
  gpio_v2_line_request raw{};
  if (!StartRequest(request.offsets, raw, mask_)) return EINVAL;
  raw.config.flags =
      GPIO_V2_LINE_FLAG_INPUT | BiasFlag(request.bias) |
      (request.activeLow ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0) |
      (request.edgeEvents ? GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING : 0);
  if (request.debounceUs > 0) {
    raw.config.num_attrs = 1;
    raw.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    raw.config.attrs[0].attr.debounce_period_us = request.debounceUs;
    raw.config.attrs[0].mask = mask_;
  }
  if (int failure = TakeRequest(raw); failure != 0) return failure;
  // Events are taken without waiting; the levels are what counts, so an event read late or lost
  // to a full buffer loses nothing.
  ::fcntl(requestFd_, F_SETFL, ::fcntl(requestFd_, F_GETFL) | O_NONBLOCK);
  edgeEvents_ = request.edgeEvents;
  return 0;
}

int KernelGpio::RequestOutputs(const std::vector<uint32_t>& offsets, uint64_t levels) {
  gpio_v2_line_request raw{};
  if (!StartRequest(offsets, raw, mask_)) return EINVAL;
  raw.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  raw.config.num_attrs = 1;
  raw.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  raw.config.attrs[0].attr.values = levels & mask_;
  raw.config.attrs[0].mask = mask_;
  edgeEvents_ = false;
  return TakeRequest(raw);
}

int KernelGpio::SetLevels(uint64_t levels) {
  gpio_v2_line_values values{};
  values.mask = mask_;
  values.bits = levels & mask_;
  if (ioctl(requestFd_, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) != 0) return errno;
  return 0;
}

int KernelGpio::TakeRequest(gpio_v2_line_request& raw) {
  if (ioctl(chipFd_, GPIO_V2_GET_LINE_IOCTL, &raw) != 0) return errno;
  if (requestFd_ >= 0) ::close(requestFd_);
  requestFd_ = raw.fd;
  return 0;
}

void KernelGpio::TakeEvents() {
  gpio_v2_line_event events[16];
  while (requestFd_ >= 0 && ::read(requestFd_, events, sizeof events) > 0) {
  }
}

int KernelGpio::ReadLines(uint64_t& active) {
  gpio_v2_line_values values{};
  values.mask = mask_;
  if (ioctl(requestFd_, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) return errno;
  active = values.bits & mask_;
  return 0;
}

void KernelGpio::Close() {
  for (int* fd : {&requestFd_, &chipFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  edgeEvents_ = false;
}

}  // namespace zuduzer
