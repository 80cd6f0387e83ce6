// The one seam between the portable program and the machine: the services it may use. A real
// platform (src/platform/linux/) and the fake one of the tests both hand out this bundle.
#pragma once

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/game_port.hpp"
#include "platform/keyboard.hpp"
#include "platform/printer.hpp"
#include "platform/speaker.hpp"
#include "platform/supervisor.hpp"

namespace zuduzer {

struct Platform {
  Clock& clock;
  Console& console;
  Keyboard& keyboard;
  Speaker& speaker;
  Files& files;
  Printer& printer;
  GamePort& gamePort;
  Supervisor& supervisor;
};

}  // namespace zuduzer
