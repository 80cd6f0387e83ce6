/*
 * Adds a kind to the machine's game port kinds for each remote part that names one. Such an entry
 * is only a recipe: its maker asks the part's setup for contacts when a port is made. The help
 * text is built from the same list.
 */
#include "host/game_port_kinds.hpp"

#include "platform/linux/gameport/game_port_backends.hpp"

namespace zuduzer {

GamePortKinds ProgramGamePortKinds(FileSettings& settings) {
  GamePortKinds kinds = MachineGamePortKinds();
  for (FileSettings::Part& part : settings.parts) {
    if (part.part->gamePort.empty()) continue;
    // The maker captures the setup itself, not this loop's variable, so it stays usable after the
    // loop.
    RemotePartSetup& setup = *part.setup;
    kinds.Add({.word = part.part->gamePort,
               .usage = part.part->gamePort,
               .help = part.part->gamePortHelp,
               .make = [&setup](std::string_view, Clock& clock,
                                std::string& why) -> std::unique_ptr<GamePortBackend> {
                 PartContacts contacts;
                 if (!setup.Contacts(contacts, why)) return nullptr;
                 // No contacts: a run that does not read the port.
                 if (contacts.source == nullptr) return MakeNothingPort(clock);
                 return MakeEmulatedPort(clock, *contacts.source, contacts.wake);
               }});
  }
  return kinds;
}

std::string GamePortHelp(RemoteParts parts) {
  FileSettings settings(parts);
  return ProgramGamePortKinds(settings).Help();
}

}  // namespace zuduzer
