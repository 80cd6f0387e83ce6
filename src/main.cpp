#include "host/command_line.hpp"
#include "host/file_settings.hpp"
#include "host/linux_main.hpp"
#include "host/remote_set.hpp"
#include "remote/web/web_server.hpp"
#include "shell/entry.hpp"

namespace {

bool MakeRemotes(const zuduzer::CommandLine& line, const zuduzer::FileSettings& file,
                 zuduzer::RemoteSet& remotes, std::string& error) {
  // No server and no error: the web mirror was not asked for.
  error.clear();
  auto web =
      zuduzer::web::MakeWebServer({line.web, line.webTokenFile}, file.web, remotes.Hub(), error);
  if (web) remotes.Add(std::move(web));
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(
      argc, argv, {"zuduzer", zuduzer::HelpText, zuduzer::RunProgram, true, MakeRemotes});
}
