#include "fakes/fake_gpio.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace zuduzer::fake {

FakeChip GpioChip(int number, const std::string& label, uint32_t lines) {
  FakeChip chip{"/dev/gpiochip" + std::to_string(number),
                {"gpiochip" + std::to_string(number), label, lines},
                {}};
  for (uint32_t i = 0; i < lines; ++i)
    chip.lines.push_back({"GPIO" + std::to_string(i), "", false});
  return chip;
}

FakeGpioState::FakeGpioState(std::vector<FakeChip> chipsThere)
    : chips(std::move(chipsThere)),
      eventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      outputFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FakeGpioState::~FakeGpioState() {
  close(eventFd);
  close(outputFd);
}

void FakeGpioState::TakeOutputs() {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(outputFd, &count, sizeof count);
}

void FakeGpioState::SetActive(uint64_t bits) {
  uint64_t before = active.exchange(bits);
  uint64_t one = 1;
  if (before != bits && edgeEvents) [[maybe_unused]]
    ssize_t n = write(eventFd, &one, sizeof one);
}

std::vector<std::string> FakeGpio::ChipPaths() {
  std::vector<std::string> paths;
  for (const FakeChip& chip : s_.chips) paths.push_back(chip.path);
  return paths;
}

int FakeGpio::OpenChip(const std::string& path, GpioChipInfo& info) {
  Close();
  const FakeChip* chip = Find(path);
  if (chip == nullptr) return ENOENT;
  if (chip->openError != 0) return chip->openError;
  s_.openPath = path;
  info = chip->info;
  return 0;
}

int FakeGpio::LineInfo(uint32_t offset, GpioLineInfo& info) {
  const FakeChip* chip = Find(s_.openPath);
  if (chip == nullptr || offset >= chip->lines.size()) return EBADF;
  if (s_.lineInfoError != 0) return s_.lineInfoError;
  info = chip->lines[offset];
  return 0;
}

int FakeGpio::RequestLines(const GpioLineRequest& request) {
  if (Find(s_.openPath) == nullptr) return EBADF;
  if (s_.requestError != 0) return s_.requestError;
  if (request.edgeEvents && s_.edgeError != 0) return s_.edgeError;
  s_.requests.push_back(request);
  s_.requested = true;
  s_.edgeEvents = request.edgeEvents;
  return 0;
}

int FakeGpio::RequestOutputs(const std::vector<uint32_t>& offsets, uint64_t levels) {
  if (Find(s_.openPath) == nullptr) return EBADF;
  if (s_.requestError != 0) return s_.requestError;
  s_.outputRequests.push_back(offsets);
  s_.requested = true;
  s_.edgeEvents = false;
  return SetLevels(levels);
}

int FakeGpio::SetLevels(uint64_t levels) {
  if (!s_.requested) return EBADF;
  if (s_.setError != 0) return s_.setError;
  uint64_t before = s_.levels.exchange(levels);
  ++s_.levelSets;
  uint64_t one = 1;
  if (before != levels) [[maybe_unused]]
    ssize_t n = write(s_.outputFd, &one, sizeof one);
  return 0;
}

void FakeGpio::TakeEvents() {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(s_.eventFd, &count, sizeof count);
}

int FakeGpio::ReadLines(uint64_t& active) {
  if (!s_.requested) return EBADF;
  if (s_.readError != 0) return s_.readError;
  active = s_.active;
  return 0;
}

void FakeGpio::Close() {
  s_.openPath.clear();
  s_.requested = false;
  s_.edgeEvents = false;
  TakeEvents();
}

const FakeChip* FakeGpio::Find(const std::string& path) const {
  for (const FakeChip& chip : s_.chips) {
    if (chip.path == path) return &chip;
  }
  return nullptr;
}

}  // namespace zuduzer::fake
