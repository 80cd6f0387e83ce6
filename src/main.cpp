#include "platform/linux/command_line.hpp"
#include "platform/linux/linux_main.hpp"
#include "shell/entry.hpp"

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(argc, argv, {"zuduzer", zuduzer::HelpText, zuduzer::RunProgram});
}
