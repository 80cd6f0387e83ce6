#include "conffile/config_file.hpp"
#include "host/command_line.hpp"
#include "host/linux_main.hpp"
#include "remote/web/web_server.hpp"
#include "shell/entry.hpp"

namespace {

std::string MakeRemotes(const zuduzer::CommandLine& line, const zuduzer::FileSettings& file,
                        zuduzer::OutboxHub& hub, zuduzer::RemoteConsumers& out) {
  std::string error;
  if (auto web = zuduzer::web::MakeWebServer(line, file.web, hub, error)) {
    out.push_back(std::move(web));
  }
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(
      argc, argv, {"zuduzer", zuduzer::HelpText, zuduzer::RunProgram, true, MakeRemotes});
}
