// portcal on this machine: the calibration tool under the same terminal, sound and game-port
// set-up as the panel.
#include <string>
#include <vector>

#include "host/command_line.hpp"
#include "host/linux_main.hpp"
#include "portcal/portcal.hpp"
#include "remote/mqtt/mqtt_part.hpp"

namespace zuduzer {
namespace {

std::string PortcalHelp(const std::string& partsHelp) {
  return "Usage: zuduzer-portcal [OPTION]...\n"
         "Measures the wiring of the four game-port inputs (two contacts on each) and writes\n"
         "the thresholds that 'zuduzer ALARM' decodes them with to IOSET.DAT in the current\n"
         "directory, or in the one --directory names. For each input it asks for the four\n"
         "combinations of its two contacts in turn (Enter measures, S skips an unused input,\n"
         "Esc leaves without saving), checks their order and asks before replacing IOSET.DAT.\n"
         "See WIRING.md for the wiring.\n"
         "\n"
         "Options:\n" +
         partsHelp +
         "  --audio=KIND      where the speaker's sound goes: the sound card when one can be\n"
         "                    opened (default), 'card', 'none', or 'wav:FILE'\n"
         "  --printer=PATH    accepted as for zuduzer; zuduzer-portcal prints nothing\n" +
         HelpFooter() +
         "Exit status: 0 when IOSET.DAT is written or left as it was; 1 when it cannot be\n"
         "written; 2 for a command line or configuration file it cannot use or when not run\n"
         "in a terminal.\n"
         "Ended by a signal, it restores the terminal and then ends by that same signal.\n"
         "See zuduzer-portcal(1).\n";
}

int PortcalEntry(Context& ctx, const std::vector<std::string>& /*words*/) {
  return RunPortcal(ctx);
}

// The broker only for the contacts of --gameport=mqtt: the tool reports nothing.
constexpr const RemotePart* kRemoteParts[] = {&kMqttPart};

}  // namespace
}  // namespace zuduzer

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(argc, argv,
                             {"zuduzer-portcal", zuduzer::PortcalHelp, zuduzer::PortcalEntry, false,
                              zuduzer::kRemoteParts});
}
