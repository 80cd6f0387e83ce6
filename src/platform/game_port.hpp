// The game port at I/O port 201h: a write starts the four one-shot timers; bit i of a read stays
// 1 while timer i runs; bits 4 to 7 are the buttons (1 when not pressed).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zuduzer {

// The panel's points, numbered 1 to 8; each of the port's four inputs carries two of their
// contacts.
inline constexpr int kPointCount = 8;

// Why the reading of a point's contact cannot be trusted. The contact then counts open, so the
// point is in alarm (fail-safe); the trouble says that the alarm is the input's, not the field's.
enum class InputTrouble : uint8_t {
  None,
  SensorUnknown,      // a sensor not heard yet
  SensorOffline,      // a sensor that says it is offline
  SensorSilent,       // a sensor silent for longer than its silence time
  BrokerLost,         // the broker is out of reach
  BridgeOffline,      // the bridge that all sensors go through is not online
  GpioFailing,        // the GPIO lines cannot be read
  JoystickUnplugged,  // the joystick is gone
  SimUnreadable,      // the simulator file cannot be read
  NoInput,            // nothing answers the port at all
  InputOpen,          // an input in use reads open: a cut cable, or nothing connected
};
using PointTroubles = std::array<InputTrouble, kPointCount>;  // points 1 to 8

// The trouble as one word for logs and remote parts: "none", "sensor-offline", ...
constexpr std::string_view TroubleWord(InputTrouble trouble) {
  constexpr std::array<std::string_view, 11> kWords = {
      "none",           "sensor-unknown", "sensor-offline", "sensor-silent",
      "broker-lost",    "bridge-offline", "gpio-failing",   "joystick-unplugged",
      "sim-unreadable", "no-input",       "input-open"};
  return kWords[static_cast<size_t>(trouble)];
}

class GamePort {
 public:
  virtual ~GamePort() = default;
  virtual uint8_t Read() = 0;
  virtual void Write(uint8_t value) = 0;
  // Around each timed read loop; the PC disabled interrupts there. EndTimedLoop answers false
  // when the loop was visibly interrupted and its count should be measured again.
  virtual void BeginTimedLoop() {}
  virtual bool EndTimedLoop() { return true; }
  // What is wrong with each point's input now; never waits.
  virtual PointTroubles Troubles() { return {}; }
};

// No game port: every bit reads 1, so every input times out.
class NoGamePort : public GamePort {
 public:
  uint8_t Read() override { return 0xFF; }
  void Write(uint8_t) override {}
};

}  // namespace zuduzer
