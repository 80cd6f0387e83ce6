#include "host/command_line.hpp"
#include "host/linux_main.hpp"
#include "remote/remote_parts.hpp"
#include "shell/entry.hpp"

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(
      argc, argv,
      {"zuduzer", zuduzer::HelpText, zuduzer::RunProgram, true, zuduzer::kRemoteParts, true});
}
