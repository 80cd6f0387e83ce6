// The real machine of one run: everything the portable program's Platform refers to (the
// console on the terminal, the clock, the keyboard, the speaker and its sound output, the files,
// the printer, the game port and the service manager's supervisor), made and owned in one place
// in the order each needs the others. The program and the benchmarks share it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/game_port_backend.hpp"
#include "platform/linux/audio_output.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/linux_files.hpp"
#include "platform/linux/service_notify.hpp"
#include "platform/linux/terminal.hpp"
#include "platform/platform.hpp"

namespace zuduzer {

// What the command line chose for the machine.
struct MachineChoices {
  std::filesystem::path directory;  // the data files' folder
  std::string audio;                // --audio
  std::string printer;              // --printer
};

// Makes the game port on the machine's clock; null with error when it cannot.
using GamePortMaker =
    std::function<std::unique_ptr<GamePortBackend>(Clock& clock, std::string& error)>;

class LinuxMachine {
 public:
  // The terminal on inputFd and outputFd, not yet taken over (Terminal::Start does that).
  LinuxMachine(int inputFd, int outputFd);
  ~LinuxMachine();
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  // Opens the sound output, the printer and the game port, and makes the platform over them.
  // False with error, the text of a usage error ("--audio=...: why"). silentWhy: why the sound
  // card could not be opened when the program runs silent instead.
  bool Open(const MachineChoices& choices, const GamePortMaker& makeGamePort, std::string& error,
            std::string& silentWhy);

  // After Open. Named as the parts they give, beside the types of the same names.
  // NOLINTBEGIN(readability-identifier-naming)
  Platform& platform() { return *platform_; }
  Terminal& terminal() { return terminal_; }
  AudioOutput& audio() { return *audio_; }
  GamePort& gamePort() { return *gamePort_; }
  // NOLINTEND(readability-identifier-naming)

  // The ending: the service manager told, the speaker silenced, the sound output closed, the
  // terminal restored.
  void Close();

 private:
  Console console_;
  Terminal terminal_;
  LinuxClock clock_;
  TerminalKeyboard keyboard_;
  std::unique_ptr<AudioOutput> audio_;
  std::unique_ptr<Printer> printer_;
  std::unique_ptr<GamePortBackend> gamePort_;
  std::unique_ptr<NotifySocket> supervisor_;
  std::optional<LinuxFiles> files_;
  std::optional<SoundTap> soundTap_;
  std::optional<Speaker> speaker_;
  std::optional<Platform> platform_;
  WaitLoop::Watch gamePortWatch_;
  WaitLoop::Watch supervisorWatch_;
};

}  // namespace zuduzer
