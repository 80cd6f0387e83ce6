// The game-port backends whose field is eight on/off contacts rather than four resistances: the
// first eight buttons of a joystick (a USB encoder board) and eight GPIO lines. Each input's two
// contacts give the counts of its series network (platform/contact_network.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/game_port.hpp"
#include "platform/linux/gameport/game_port_backends.hpp"

namespace zuduzer {

enum class GpioBias : uint8_t { PullUp, PullDown, Off };

// The settings of both backends, filled over their defaults from the --gameport value (the
// option's, else the configuration file's gameport).
struct ContactSettings {
  struct Buttons {
    int joystick = 0;
    bool pressedIsClosed = true;  // a pressed button is a closed contact (normal)
  } buttons;
  struct Gpio {
    std::string chip;                // a path, gpiochipN, N, or the chip's name or label
    std::vector<std::string> lines;  // points 1 to 8: line offsets or line names
    bool closedIsLow = true;         // a closed contact pulls its line low (read active-low)
    GpioBias bias = GpioBias::PullUp;
    uint32_t debounceMs = 20;  // the kernel's debounce; 0: none
  } gpio;
};

inline constexpr uint32_t kMaxDebounceMs = 1000;
// How often the contacts are read, and how often lines that failed are requested again, in
// time-cursor microseconds.
inline constexpr uint64_t kContactPollUs = 2000;
inline constexpr uint64_t kGpioRetryUs = 1000000;

// Applies an option value to settings:
//   buttons[:N][:closed=pressed|released]
//   gpio:CHIP:L1,...,L8[:closed=low|high,bias=pull-up|pull-down|off,debounce=MS]
// false with error set (without the option's name).
bool ParseContactChoice(std::string_view choice, ContactSettings& settings, std::string& error);

// The two backends' entries of the machine's table: each parses its value over the default
// settings and opens the backend. What befalls the device while running goes to the log.
GamePortKind ButtonsGamePortKind();
GamePortKind GpioGamePortKind();

}  // namespace zuduzer
