#include "platform/linux/gameport/gpio_contacts.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/gameport/game_port_backends.hpp"
#include "text/text.hpp"

namespace zuduzer {
GpioContacts::GpioContacts(std::unique_ptr<GpioDevice> device, ContactSettings::Gpio settings,
                           Clock& clock, LogSink log)
    : device_(std::move(device)),
      chip_(*device_),
      settings_(std::move(settings)),
      clock_(clock),
      log_(std::move(log)),
      retryFailures_(log_, [&clock] { return clock.NowUs(); }) {}

bool GpioContacts::Start(std::string& error) {
  if (settings_.chip.empty()) {
    error = "name the GPIO chip and its eight lines: gpio:CHIP:L1,...,L8";
    return false;
  }
  if (settings_.lines.size() != contacts_.size()) {
    error = "give eight lines, one per point, not " + std::to_string(settings_.lines.size());
    return false;
  }
  if (settings_.debounceMs > kMaxDebounceMs) {
    error = "the debounce period must be 0 to " + std::to_string(kMaxDebounceMs) + " ms";
    return false;
  }
  return Connect(error);
}

void GpioContacts::Refresh() {
  uint64_t now = clock_.NowUs();
  lastLookUs_ = now;
  if (connected_) {
    if (now - lastReadUs_ < kContactPollUs && !edgesWaiting_) return;
    edgesWaiting_ = false;
    lastReadUs_ = now;
    int failure = Read();
    if (failure == 0) return;
    connected_ = false;
    eventFd_ = -1;
    device_->Close();
    lastRetryUs_ = now;
    retryFailures_.Over();
    log_(chip_.Text() + ": reading the lines failed (" + std::strerror(failure) +
         "): every contact counts as open until they can be requested again");
    return;
  }
  if (now - lastRetryUs_ < kGpioRetryUs) return;
  lastRetryUs_ = now;
  std::string error;
  if (Connect(error)) {
    retryFailures_.Over();
    log_(chip_.Text() + ": lines " + OffsetList(offsets_) +
         " requested again; the contacts are read again");
    return;
  }
  retryFailures_.Say("GPIO lines still cannot be used: " + error);
}

bool GpioContacts::Woken(int, uint64_t) {
  device_->TakeEvents();
  edgesWaiting_ = true;
  return true;
}

uint64_t GpioContacts::NextLookUs(uint64_t nowUs) {
  if (!connected_)
    return CursorLookIfInUse(clock_, lastRetryUs_ + kGpioRetryUs, lastLookUs_, nowUs);
  if (eventFd_ >= 0) return kNever;
  return CursorLookIfInUse(clock_, lastLookUs_ + kSourcePassUs, lastLookUs_, nowUs);
}

bool GpioContacts::Connect(std::string& error) {
  contacts_.fill(Contact::Unknown);
  if (!chip_.Open(settings_.chip, error) || !FindLines(error) ||
      !chip_.CheckFree(offsets_, error) || !Request(error)) {
    device_->Close();
    return false;
  }
  if (int failure = Read(); failure != 0) {
    error = "cannot read lines " + OffsetList(offsets_) + " of " + chip_.Text() + ": " +
            std::strerror(failure);
    device_->Close();
    return false;
  }
  connected_ = true;
  eventFd_ = device_->EventFd();
  lastReadUs_ = clock_.NowUs();
  return true;
}

bool GpioContacts::FindLines(std::string& error) {
  offsets_.clear();
  for (size_t point = 1; point <= settings_.lines.size(); ++point) {
    uint32_t offset = 0;
    if (!chip_.FindLine(settings_.lines[point - 1], offset, error)) {
      error = "point " + std::to_string(point) + ": " + error;
      return false;
    }
    auto same = std::find(offsets_.begin(), offsets_.end(), offset);
    if (same != offsets_.end()) {
      error = "points " + std::to_string(same - offsets_.begin() + 1) + " and " +
              std::to_string(point) + " both name line " + std::to_string(offset) + " of " +
              chip_.Text();
      return false;
    }
    offsets_.push_back(offset);
  }
  return true;
}

bool GpioContacts::Request(std::string& error) {
  GpioLineRequest request{offsets_, settings_.closedIsLow, settings_.bias,
                          settings_.debounceMs * 1000, true};
  int failure = device_->RequestLines(request);
  if (failure != 0 && failure != EBUSY) {
    // Lines without an interrupt give no edge events, but can still be read.
    request.edgeEvents = false;
    failure = device_->RequestLines(request);
  }
  if (failure == 0) return true;
  if (failure == EBUSY && !chip_.CheckFree(offsets_, error)) return false;  // taken since the look
  error = "cannot request lines " + OffsetList(offsets_) + " of " + chip_.Text() +
          " as inputs: " + std::strerror(failure);
  if (settings_.debounceMs > 0 && failure != EBUSY) {
    error +=
        " (the kernel's debounce needs an interrupt on each line, which not every chip "
        "has: try debounce=0)";
  }
  return false;
}

int GpioContacts::Read() {
  uint64_t active = 0;
  int failure = device_->ReadLines(active);
  for (size_t i = 0; i < contacts_.size(); ++i) {
    bool closed = ((active >> i) & 1u) != 0;  // active: at the level a closed contact gives
    contacts_[i] = failure != 0 ? Contact::Unknown : closed ? Contact::Closed : Contact::Open;
  }
  return failure;
}

std::unique_ptr<GamePortBackend> MakeGpioGamePort(std::unique_ptr<GpioDevice> device,
                                                  const ContactSettings::Gpio& settings,
                                                  Clock& clock, LogSink log, std::string& error) {
  auto source = std::make_unique<GpioContacts>(std::move(device), settings, clock, std::move(log));
  if (!source->Start(error)) return nullptr;
  WakeSource* wake = source.get();
  return MakeEmulatedPort(clock, std::move(source), wake);
}

}  // namespace zuduzer
