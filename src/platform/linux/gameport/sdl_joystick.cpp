#include "platform/linux/gameport/sdl_joystick.hpp"

namespace zuduzer {

int StartJoysticks(std::string& error) {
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
