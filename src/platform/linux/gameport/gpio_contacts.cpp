#include "platform/linux/gameport/gpio_contacts.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/gameport/game_port_backends.hpp"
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

GpioContacts::GpioContacts(std::unique_ptr<GpioDevice> device, ContactSettings::Gpio settings,
                           Clock& clock, LogSink log)
    : device_(std::move(device)),
      settings_(std::move(settings)),
      clock_(clock),
      log_(std::move(log)) {}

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
    lastRetryError_.clear();
    log_(chipText_ + ": reading the lines failed (" + std::strerror(failure) +
         "): every contact counts as open until they can be requested again");
    return;
  }
  if (now - lastRetryUs_ < kGpioRetryUs) return;
  lastRetryUs_ = now;
  std::string error;
  if (Connect(error)) {
    log_(chipText_ + ": lines " + OffsetList() + " requested again; the contacts are read again");
    return;
  }
  if (error != lastRetryError_) log_("GPIO lines still cannot be used: " + error);
  lastRetryError_ = error;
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
  if (!FindChip(error) || !FindLines(error) || !CheckLinesFree(error) || !Request(error)) {
    device_->Close();
    return false;
  }
  if (int failure = Read(); failure != 0) {
    error =
        "cannot read lines " + OffsetList() + " of " + chipText_ + ": " + std::strerror(failure);
    device_->Close();
    return false;
  }
  connected_ = true;
  eventFd_ = device_->EventFd();
  lastReadUs_ = clock_.NowUs();
  return true;
}

bool GpioContacts::OpenChip(const std::string& path, std::string& error) {
  int failure = device_->OpenChip(path, chip_);
  if (failure != 0) {
    error = OpenError(path, failure);
    return false;
  }
  chipText_ = "GPIO chip " + (chip_.name.empty() ? path : chip_.name);
  return true;
}

bool GpioContacts::FindChip(std::string& error) {
  const std::string& wanted = settings_.chip;
  if (wanted.find('/') != std::string::npos) return OpenChip(wanted, error);
  uint32_t number = 0;
  std::string deviceName = text::ParseWhole(wanted, number) ? "gpiochip" + wanted : wanted;
  std::vector<std::string> paths = device_->ChipPaths();
  if (paths.empty()) {
    error = "this machine has no GPIO chip (no /dev/gpiochip*)";
    return false;
  }
  // By its device's name first, which needs no other chip opened.
  for (const std::string& path : paths) {
    if (FileName(path) == deviceName) return OpenChip(path, error);
  }
  // Then by the name or the label each chip gives.
  std::string found;
  std::string failures;
  for (const std::string& path : paths) {
    std::string failure;
    if (!OpenChip(path, failure)) {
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

bool GpioContacts::LineInfo(uint32_t offset, GpioLineInfo& info, std::string& error) {
  int failure = device_->LineInfo(offset, info);
  if (failure == 0) return true;
  error = "cannot read line " + std::to_string(offset) + " of " + chipText_ + ": " +
          std::strerror(failure);
  if (failure == ENOTTY || failure == EINVAL) {
    error += " (this needs version 2 of the kernel's GPIO interface, Linux 5.10 or later)";
  }
  return false;
}

bool GpioContacts::FindLines(std::string& error) {
  offsets_.clear();
  std::vector<std::string> names;  // read once, when a line is given by name
  for (size_t point = 1; point <= settings_.lines.size(); ++point) {
    const std::string& line = settings_.lines[point - 1];
    std::string where = "point " + std::to_string(point) + ": ";
    uint32_t offset = 0;
    if (text::ParseWhole(line, offset)) {
      if (offset >= chip_.lines) {
        error = where + chipText_ + " has no line " + line;
        if (chip_.lines > 0)
          error += " (its lines are 0 to " + std::to_string(chip_.lines - 1) + ")";
        return false;
      }
    } else {
      for (uint32_t i = static_cast<uint32_t>(names.size()); i < chip_.lines; ++i) {
        GpioLineInfo info;
        if (!LineInfo(i, info, error)) return false;
        names.push_back(info.name);
      }
      auto named = std::find(names.begin(), names.end(), line);
      if (named == names.end()) {
        error = where + chipText_ + " has no line named '" + line + "'";
        return false;
      }
      offset = static_cast<uint32_t>(named - names.begin());
    }
    auto same = std::find(offsets_.begin(), offsets_.end(), offset);
    if (same != offsets_.end()) {
      error = "points " + std::to_string(same - offsets_.begin() + 1) + " and " +
              std::to_string(point) + " both name line " + std::to_string(offset) + " of " +
              chipText_;
      return false;
    }
    offsets_.push_back(offset);
  }
  return true;
}

bool GpioContacts::CheckLinesFree(std::string& error) {
  for (uint32_t offset : offsets_) {
    GpioLineInfo info;
    if (!LineInfo(offset, info, error)) return false;
    if (!info.used) continue;
    error = "line " + std::to_string(offset);
    if (!info.name.empty()) error += " (" + info.name + ")";
    error += " of " + chipText_ + " is in use by " +
             (info.consumer.empty() ? "another program or driver (the kernel does not say which)"
                                    : "\"" + info.consumer + "\"");
    return false;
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
  if (failure == EBUSY && !CheckLinesFree(error)) return false;  // taken since the look
  error = "cannot request lines " + OffsetList() + " of " + chipText_ +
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

std::string GpioContacts::OffsetList() const {
  std::string text;
  for (uint32_t offset : offsets_) text += (text.empty() ? "" : ",") + std::to_string(offset);
  return text;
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
