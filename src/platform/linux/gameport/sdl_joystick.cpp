#include "platform/linux/gameport/sdl_joystick.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "platform/linux/sdl_calls.hpp"

namespace zuduzer {
namespace {

// The button codes that make an input device a joystick or a gamepad for the kernel's joystick
// interface: BTN_JOYSTICK to the end of BTN_GAMEPAD, and the extra BTN_TRIGGER_HAPPY buttons.
bool HasJoystickButtons(int fd) {
  constexpr size_t kBits = 8 * sizeof(unsigned long);
  std::array<unsigned long, (KEY_MAX + kBits) / kBits> keys{};
  if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys.data()) < 0) return false;
  auto has = [&](int code) {
    return (keys[size_t(code) / kBits] >> (size_t(code) % kBits) & 1U) != 0;
  };
  for (int code = BTN_JOYSTICK; code < BTN_DIGI; ++code)
    if (has(code)) return true;
  for (int code = BTN_TRIGGER_HAPPY; code <= BTN_TRIGGER_HAPPY40; ++code)
    if (has(code)) return true;
  return false;
}

}  // namespace

bool JoystickMayBePresent() {
  if (SdlLoaded()) return true;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", failed)) {
    std::string name = entry.path().filename();
    bool joystick = name.starts_with("js");
    if (!joystick && !name.starts_with("event")) continue;
    int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    joystick = joystick || HasJoystickButtons(fd);
    close(fd);
    if (joystick) return true;
  }
  return false;
}

int StartJoysticks(std::string& error) {
  if (!LoadSdl(error)) {
    error = "cannot start the joystick support: " + error;
    return -1;
  }
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    error = std::string("cannot start the joystick support: ") + SDL_GetError();
    return -1;
  }
  SDL_JoystickEventState(SDL_IGNORE);  // polled with SDL_JoystickUpdate, no event queue
  return SDL_NumJoysticks();
}

bool StartJoystick(int index, std::string& error) {
  int count = StartJoysticks(error);
  if (count < 0) return false;
  if (index < count) return true;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  error = "joystick " + std::to_string(index) + " is not connected (" + std::to_string(count) +
          " found)";
  return false;
}

JoystickSlot::~JoystickSlot() {
  if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

JoystickSlot::Change JoystickSlot::Update() {
  SDL_JoystickUpdate();
  if (joystick_ != nullptr && !SDL_JoystickGetAttached(joystick_)) {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    return Change::Unplugged;
  }
  if (joystick_ == nullptr && SDL_NumJoysticks() > index_) {
    Open();
    if (joystick_ != nullptr) return Change::Plugged;
  }
  return Change::None;
}

void JoystickSlot::Open() {
  joystick_ = SDL_JoystickOpen(index_);
  const char* name = joystick_ != nullptr ? SDL_JoystickName(joystick_) : nullptr;
  if (name != nullptr) name_ = name;
}

std::string JoystickSlot::Describe() const {
  std::string text = "joystick " + std::to_string(index_);
  return name_.empty() ? text : text + " (" + name_ + ")";
}

}  // namespace zuduzer
