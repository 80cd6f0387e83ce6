#include <string>

#include "config/settings.hpp"
#include "platform/platform.hpp"
#include "recorder/texts.hpp"
#include "shell/entry.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

bool CheckUnattendedNeeds(Platform& platform, const std::vector<std::string>& words,
                          std::string_view directory, std::string& why) {
  const std::string mode = words.empty() ? std::string() : text::UpperCase(words.front());
  if (mode != "ALARM" && mode != "DEMO") return true;
  Files& files = platform.files;
  std::string ignored;
  if (mode == "ALARM") {
    if (int code = files.Read("IOSET.DAT", ignored); code != io::kOk) {
      why = InDirectory(directory, "IOSET.DAT") + " cannot be read: " + IoResultCause(code) +
            "; calibrate first with zuduzer-portcal, run as the panel's user in that directory";
      return false;
    }
  }
  // The recorder adds to EVENT.DAT whenever file recording is on, the operator's F included, so
  // a file that is there must be writable, and so must its directory; the file must be there
  // when the settings record to it.
  Settings settings;
  const bool filed = ReadSettingsFile(files, settings) && settings.fileOn == 1;
  int code = files.ProbeCreate("EVENT.DAT", 0);
  if (code == io::kOk && filed) code = files.Read("EVENT.DAT", ignored);
  if (code != io::kOk) {
    why = InDirectory(directory, "EVENT.DAT") + " cannot be written: " + IoResultCause(code) +
          "; the file and its directory must exist and belong to the panel's user (zuduzer MENU, "
          "run as that user, makes the file)";
    return false;
  }
  std::string printer;
  if (settings.printerOn == 1 && platform.printer.CheckAccess(printer) != io::kOk) {
    why = "the printer " + printer + " cannot be written: " + IoResultCause(io::kAccessDenied) +
          "; give the panel's user its group (lp), or name another with printer in [panel]";
    return false;
  }
  return true;
}

}  // namespace zuduzer
