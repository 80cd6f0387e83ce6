// --gameport=joystick[:N]: the first four axes of a joystick and its first four buttons; and the
// value given when --gameport is not, a joystick when one is connected.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/linux/gameport/sdl_joystick.hpp"
#include "platform/linux/sdl_calls.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

// The first four axes of an SDL joystick; every input times out while it is unplugged. The
// joystick's device file, opened a second time, tells of its changes; a joystick without one
// (a virtual one) or none plugged in is looked at every kJoystickPassUs.
class JoystickInputs : public InputSource, public WakeSource {
 public:
  JoystickInputs(int index, Clock& clock) : slot_(index), clock_(clock) {}
  ~JoystickInputs() override { CloseDevice(); }
  JoystickInputs(const JoystickInputs&) = delete;
  JoystickInputs& operator=(const JoystickInputs&) = delete;

  void Open() {
    slot_.Open();
    OpenDevice();
    Sample();
  }

  void Refresh() override {
    uint64_t now = clock_.NowUs();
    if (!changed_ && now - lastCheckUs_ < kJoystickPollUs) return;
    changed_ = false;
    lastCheckUs_ = now;
    if (slot_.Update() != JoystickSlot::Change::None) OpenDevice();
    Sample();
  }

  InputValues Inputs() override { return values_; }
  uint8_t ButtonsDown() override { return buttons_; }
  PointTroubles Troubles() override {
    return AllPoints(slot_.Get() == nullptr, InputTrouble::JoystickUnplugged);
  }

  std::span<const int> WakeFds() override { return OneFd(deviceFd_); }
  bool Woken(int, uint64_t) override {
    // SDL reads its own copy of the events; these only tell that there were some.
    char events[1024];
    ssize_t n;
    while ((n = read(deviceFd_, events, sizeof events)) > 0) {
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) CloseDevice();  // unplugged
    changed_ = true;
    return true;
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    return deviceFd_ >= 0
               ? kNever
               : CursorLookIfInUse(clock_, lastCheckUs_ + kJoystickPassUs, lastCheckUs_, nowUs);
  }

 private:
  void OpenDevice() {
    CloseDevice();
    const char* path = slot_.Get() != nullptr ? SDL_JoystickPath(slot_.Get()) : nullptr;
    if (path != nullptr && *path != '\0') deviceFd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  void CloseDevice() {
    if (deviceFd_ >= 0) close(deviceFd_);
    deviceFd_ = -1;
  }

  void Sample() {
    SDL_Joystick* joystick = slot_.Get();
    int axes = joystick != nullptr ? SDL_JoystickNumAxes(joystick) : 0;
    int buttons = joystick != nullptr ? SDL_JoystickNumButtons(joystick) : 0;
    buttons_ = 0;
    for (int i = 0; i < 4; ++i) {
      values_[static_cast<size_t>(i)] =
          i < axes ? InputValue::Resistance(AxisToOhms(SDL_JoystickGetAxis(joystick, i)))
                   : InputValue::Nothing();
      if (i < buttons && SDL_JoystickGetButton(joystick, i) != 0) {
        buttons_ = static_cast<uint8_t>(buttons_ | (1u << i));
      }
    }
  }

  JoystickSlot slot_;
  Clock& clock_;
  InputValues values_{};
  uint8_t buttons_ = 0;
  uint64_t lastCheckUs_ = 0;
  int deviceFd_ = -1;
  bool changed_ = false;
};

std::unique_ptr<GamePortBackend> MakeJoystick(int index, Clock& clock) {
  auto source = std::make_unique<JoystickInputs>(index, clock);
  source->Open();
  WakeSource* wake = source.get();
  return MakeEmulatedPort(clock, std::move(source), wake);
}

// The number of joystick:N, 0 for "joystick"; false with why.
bool JoystickIndex(std::string_view value, int& index, std::string& why) {
  int64_t number = 0;
  if (value.size() > 8 && !text::ParseWhole(value.substr(9), number)) {
    const std::string_view digits = value.substr(9);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      why = "the joystick number must be a whole number from 0 to 255";
      return false;
    }
    number = -1;  // too many digits for any number: out of range like the rest
  }
  if (number < 0 || number > 255) {
    why = "the joystick number is out of range (0 to 255)";
    return false;
  }
  index = static_cast<int>(number);
  return true;
}

}  // namespace

int64_t AxisToOhms(int axis) {
  return (static_cast<int64_t>(axis) + 32768) * 100000 / 65535;
}

GamePortKind JoystickGamePortKind() {
  return {.word = "joystick",
          .rest = GamePortKind::Rest::Optional,
          .usage = "joystick[:N]",
          .help = "'joystick[:N]': the axes of joystick N (default 0)\n",
          .make = [](std::string_view value, Clock& clock,
                     std::string& why) -> std::unique_ptr<GamePortBackend> {
            int index = 0;
            if (!JoystickIndex(value, index, why) || !StartJoystick(index, why)) return nullptr;
            return MakeJoystick(index, clock);
          }};
}

GamePortKind DefaultGamePortKind() {
  return {
      .word = "",
      .help =
          "what answers the game port (default: a joystick when one is\n"
          "connected, else nothing):\n",
      .make = [](std::string_view, Clock& clock, std::string&) -> std::unique_ptr<GamePortBackend> {
        // SDL is opened to look for a joystick only when one may be there.
        std::string ignored;
        int joysticks = JoystickMayBePresent() ? StartJoysticks(ignored) : -1;
        if (joysticks > 0) return MakeJoystick(0, clock);
        if (joysticks == 0) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return MakeNothingPort(clock);
      }};
}

}  // namespace zuduzer
