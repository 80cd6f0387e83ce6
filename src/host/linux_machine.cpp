#include "host/linux_machine.hpp"

#include "host/command_line.hpp"
#include "platform/linux/printer_device.hpp"
#include "platform/program_exit.hpp"

namespace zuduzer {

LinuxMachine::LinuxMachine(int inputFd, int outputFd)
    : terminal_(console_, inputFd, outputFd), clock_(terminal_), keyboard_(terminal_, clock_) {}

LinuxMachine::~LinuxMachine() = default;

bool LinuxMachine::Open(const MachineChoices& choices, const GamePortMaker& makeGamePort,
                        std::string& error, std::string& silentWhy) {
  std::string why;
  audio_ = MakeAudioOutput(choices.audio, clock_, why, &silentWhy);
  if (!audio_) {
    error = OptionError("audio", choices.audio, why);
    return false;
  }
  printer_ = OpenPrinter(choices.printer);
  if (!printer_) {
    error = OptionError("printer", choices.printer, "the printer cannot be opened");
    return false;
  }
  gamePort_ = makeGamePort(clock_, error);
  if (!gamePort_) return false;

  files_.emplace(choices.directory);
  soundTap_.emplace(terminal_, *audio_);
  speaker_.emplace(clock_, *soundTap_);
  supervisor_ = SupervisorFromEnvironment();
  gamePortWatch_ = terminal_.Loop().Add(*gamePort_);
  supervisorWatch_ = terminal_.Loop().Add(*supervisor_);
  platform_.emplace(Platform{clock_, console_, keyboard_, *speaker_, *files_, *printer_, *gamePort_,
                             *supervisor_});
  return true;
}

void LinuxMachine::Close() {
  if (supervisor_) supervisor_->Stopping();
  if (speaker_) speaker_->ToneOff();
  try {
    if (audio_) audio_->Close();
  } catch (const ProgramExit&) {
    // Ending already; a second request changes nothing.
  }
  terminal_.Restore();
}

}  // namespace zuduzer
