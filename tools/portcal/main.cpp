// portcal on this machine: the calibration tool under the same terminal, sound and game-port
// set-up as the panel.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/command_line.hpp"
#include "platform/linux/linux_main.hpp"
#include "portcal/portcal.hpp"

namespace zuduzer {
namespace {

std::string PortcalHelp(const std::filesystem::path& logFile) {
  return "Usage: portcal [OPTION]...\n"
         "Measures the wiring of the four game-port inputs (two contacts on each) and writes\n"
         "the thresholds that 'zuduzer ALARM' decodes them with to IOSET.DAT in the current\n"
         "directory. For each input it asks for the four combinations of its two contacts in\n"
         "turn (Enter measures, S skips an unused input, Esc leaves without saving), checks\n"
         "their order and asks before replacing IOSET.DAT. See WIRING.md for the wiring.\n"
         "\n"
         "Options:\n" +
         GamePortHelp() +
         "  --audio=KIND      where the speaker's sound goes: the sound card (default),\n"
         "                    'none', or 'wav:FILE'\n"
         "  --printer=PATH    accepted as for zuduzer; portcal prints nothing\n" +
         HelpFooter(logFile) +
         "Exit status: 0 when IOSET.DAT is written or left as it was; 1 when it cannot be\n"
         "written; 2 for a command line it cannot use or when not run in a terminal;\n"
         "128 + N when ended by signal N (SIGTERM, SIGHUP, ...).\n";
}

int PortcalEntry(Context& ctx, const std::vector<std::string>& /*words*/) {
  return RunPortcal(ctx);
}

}  // namespace
}  // namespace zuduzer

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(
      argc, argv, {"portcal", zuduzer::PortcalHelp, zuduzer::PortcalEntry, false, false});
}
