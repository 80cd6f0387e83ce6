// SDL's joysticks for the game-port backends: the subsystem, and one joystick by its number that
// is opened again when it comes back after being unplugged.
#pragma once

#include <SDL.h>

#include <string>

namespace zuduzer {

// Whether a joystick may be connected: SDL is in the process already (it may know virtual ones),
// or an input device that this user may open has a joystick's or a gamepad's buttons. Without
// one, looking for a joystick does not need SDL at all.
bool JoystickMayBePresent();
// Starts SDL's joystick subsystem (polled, no event queue); the number of joysticks, or -1 with
// error set. Each successful start is ended by one JoystickSlot or one SDL_QuitSubSystem.
int StartJoysticks(std::string& error);
// Starts the subsystem for joystick index, which must be connected; false with error set and the
// subsystem stopped again.
bool StartJoystick(int index, std::string& error);

class JoystickSlot {
 public:
  enum class Change { None, Unplugged, Plugged };

  // After a successful StartJoysticks, whose subsystem the slot stops when it goes.
  explicit JoystickSlot(int index) : index_(index) {}
  ~JoystickSlot();
  JoystickSlot(const JoystickSlot&) = delete;
  JoystickSlot& operator=(const JoystickSlot&) = delete;

  void Open();
  // Updates every joystick's state and follows this one being unplugged and plugged back.
  Change Update();
  // Null while unplugged.
  SDL_Joystick* Get() const { return joystick_; }
  int Index() const { return index_; }
  // "joystick N (its name)"; the name is the last one seen while plugged in.
  std::string Describe() const;

 private:
  int index_;
  SDL_Joystick* joystick_ = nullptr;
  std::string name_;
};

}  // namespace zuduzer
