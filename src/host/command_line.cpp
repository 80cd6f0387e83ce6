#include "host/command_line.hpp"

#include <optional>

#include "conffile/config_file.hpp"

namespace zuduzer {
namespace {

struct ValueOption {
  const char* name;
  std::string CommandLine::*field;
};

struct FlagOption {
  const char* name;
  const char* shortForm;  // null: none
  bool CommandLine::*field;
};

constexpr ValueOption kValueOptions[] = {
    {"audio", &CommandLine::audio},       {"printer", &CommandLine::printer},
    {"gameport", &CommandLine::gamePort}, {"directory", &CommandLine::directory},
    {"config", &CommandLine::config},
};

constexpr FlagOption kFlagOptions[] = {
    {"help", "-h", &CommandLine::help},
    {"version", "-V", &CommandLine::version},
    {"unattended", nullptr, &CommandLine::unattended},
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             std::span<const std::string_view> partOptions,
                             std::span<const std::string_view> partFlags) {
  CommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    const FlagOption* shortFlag = nullptr;
    for (const FlagOption& flag : kFlagOptions) {
      if (!optionsEnded && flag.shortForm != nullptr && arg == flag.shortForm) shortFlag = &flag;
    }
    if (shortFlag != nullptr) {
      line.*shortFlag->field = true;
      continue;
    }
    if (optionsEnded || !arg.starts_with("--")) {
      line.words.push_back(arg);
      continue;
    }

    size_t equals = arg.find('=');
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    std::optional<std::string> value;
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    std::string* field = nullptr;
    for (const ValueOption& option : kValueOptions) {
      if (name == option.name) field = &(line.*option.field);
    }
    for (std::string_view option : partOptions) {
      if (name == option) field = &line.partOptions[name];
    }
    bool known = field != nullptr;
    if (field != nullptr) {
      if (!value && i + 1 < args.size()) value = args[++i];
      if (value) {
        *field = *value;
      } else {
        line.error = "option '--" + name + "' needs a value";
      }
    }
    for (std::string_view flag : partFlags) {
      if (name != flag) continue;
      known = true;
      if (value) {
        line.error = "option '--" + name + "' takes no value";
      } else {
        line.partOptions[name] = "";
      }
    }
    for (const FlagOption& flag : kFlagOptions) {
      if (name != flag.name) continue;
      known = true;
      if (value) {
        line.error = "option '--" + name + "' takes no value";
      } else {
        line.*flag.field = true;
      }
    }
    if (!known) line.error = "unknown option '" + arg + "'";
  }
  return line;
}

std::string OptionError(const std::string& name, const std::string& value, const std::string& why) {
  std::string option = "--" + name;
  if (why.starts_with(option)) return why;
  return option + "=" + value + ": " + why;
}

std::string HelpFooter() {
  return "  --directory=DIR   where the data files are (default: the current directory)\n"
         "  --config=FILE     the configuration file (default: the first that exists of\n"
         "                    $XDG_CONFIG_HOME/zuduzer/zuduzer.conf, ~/.config/zuduzer/\n"
         "                    zuduzer.conf and " +
         std::string(SystemConfigFile()) +
         ");\n"
         "                    options given here override it; its [panel] section may\n"
         "                    set gameport, audio, printer, directory and unattended\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "Every option may also be written --name VALUE.\n"
         "\n"
         "While the program runs, messages of the libraries it uses go to the log file\n"
         "$XDG_STATE_HOME/zuduzer/zuduzer.log (~/.local/state/zuduzer/zuduzer.log when\n"
         "XDG_STATE_HOME is unset), or to the journal when it runs as a systemd service.\n"
         "\n";
}

std::string HelpText(const std::string& partsHelp) {
  return "Usage: zuduzer [OPTION]... WORD\n"
         "An eight-point alarm annunciator in an 80 x 25 colour terminal.\n"
         "\n"
         "Words:\n"
         "  MENU    the set-up menu: legends, sequence, voice, sounds, event recorder\n"
         "  DEMO    the panel, with the keys 1 to 8 standing in for the eight contacts\n"
         "  ALARM   the panel on the four game-port inputs, decoded with IOSET.DAT\n"
         "The data files are SETUP.DAT, LEGEND.DAT, IOSET.DAT and EVENT.DAT.\n"
         "\n"
         "Options:\n"
         "  --audio=KIND      where the speaker's sound goes: the sound card when one can be\n"
         "                    opened, else nowhere (default); 'card' (the sound card, or an\n"
         "                    error when there is none), 'none', or 'wav:FILE'\n"
         "  --printer=PATH    the printer device or file for LPT1 (default: the first of\n"
         "                    /dev/usb/lp0 and /dev/lp0 that exists)\n" +
         partsHelp +
         "  --unattended      no person at the console (a service): DEMO and ALARM go\n"
         "                    straight into the panel without the start-up show, as the\n"
         "                    log says (unattended_start = \"full\" in [panel] keeps the\n"
         "                    show, each wait for Enter answering itself after 2 s); ALARM\n"
         "                    that cannot watch (no IOSET.DAT, no input) ends with exit\n"
         "                    status 1\n" +
         HelpFooter() +
         "Exit status: 0 when the program ends; 1 when an unattended ALARM cannot watch;\n"
         "2 for a command line or configuration file it cannot use or when not run in a\n"
         "terminal. Ended by a signal (SIGTERM, SIGHUP, ...), the program restores the\n"
         "terminal and then ends by that same signal.\n"
         "See zuduzer(1).\n";
}

}  // namespace zuduzer
