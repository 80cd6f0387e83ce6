#include "host/command_line.hpp"
#include "host/file_settings.hpp"
#include "host/linux_main.hpp"
#include "host/remote_set.hpp"
#include "remote/web/web_server.hpp"
#include "shell/entry.hpp"

namespace {

std::string MakeRemotes(const zuduzer::CommandLine& line, const zuduzer::FileSettings& file,
                        zuduzer::RemoteSet& remotes) {
  std::string error;
  if (auto web = zuduzer::web::MakeWebServer({line.web, line.webTokenFile}, file.web, remotes.Hub(),
                                             error)) {
    remotes.Add(std::move(web));
  }
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(
      argc, argv, {"zuduzer", zuduzer::HelpText, zuduzer::RunProgram, true, MakeRemotes});
}
