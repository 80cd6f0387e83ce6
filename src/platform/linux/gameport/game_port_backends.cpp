#include "platform/linux/gameport/game_port_backends.hpp"

#include "platform/linux/gameport/contact_backends.hpp"

namespace zuduzer {

GamePortKind NoneGamePortKind() {
  return {
      .word = "none",
      .usage = "none",
      .help = "'none': nothing (every point's input in trouble)\n",
      .make = [](std::string_view, Clock& clock, std::string&) { return MakeNothingPort(clock); }};
}

GamePortKinds MachineGamePortKinds() {
  GamePortKinds kinds;
  for (GamePortKind (*kind)() :
       {DefaultGamePortKind, NoneGamePortKind, SimFileGamePortKind, JoystickGamePortKind,
        HardwarePortKind, ButtonsGamePortKind, GpioGamePortKind}) {
    kinds.Add(kind());
  }
  return kinds;
}

std::unique_ptr<GamePortBackend> MakeGamePort(const std::string& choice, Clock& clock,
                                              std::string& error, bool* nothing) {
  return MachineGamePortKinds().Make(choice, clock, error, nothing);
}

}  // namespace zuduzer
