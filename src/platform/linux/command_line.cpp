#include "platform/linux/command_line.hpp"

namespace zuduzer {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      line.words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    size_t equals = arg.find('=');
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    bool hasValue = equals != std::string::npos;
    std::string value = hasValue ? arg.substr(equals + 1) : std::string();
    std::string* target = name == "audio"      ? &line.audio
                          : name == "printer"  ? &line.printer
                          : name == "gameport" ? &line.gamePort
                          : name == "config"   ? &line.config
                          : name == "mqtt"     ? &line.mqtt
                                               : nullptr;
    if (target != nullptr && hasValue) {
      *target = value;
    } else if (target != nullptr) {
      line.error = "option --" + name + " needs a value: --" + name + "=...";
    } else if ((name == "help" || name == "version") && !hasValue) {
      (name == "help" ? line.help : line.version) = true;
    } else {
      line.error = "unknown option '" + arg + "'";
    }
    if (!line.error.empty()) break;
  }
  return line;
}

std::string GamePortHelp() {
  return "  --gameport=KIND   what answers the game port: a joystick when one is connected\n"
         "                    (default), 'none', 'sim:FILE' (a text file of four lines,\n"
         "                    one per input: ohms, 'open' or 'count N'), 'joystick[:N]'\n"
         "                    (its axes), 'port' (the port at 201h itself), or eight\n"
         "                    contacts, two to an input as in WIRING.md:\n"
         "                    'buttons[:N][:closed=pressed|released]': the first eight\n"
         "                    buttons of joystick N (default 0; pressed is closed)\n"
         "                    'gpio:CHIP:L1,...,L8[:SETTING,...]': eight lines of a GPIO\n"
         "                    chip (/dev/gpiochipN, N or its label) by number or name;\n"
         "                    SETTING: closed=low|high (low), debounce=MS (20; 0 to 1000),\n"
         "                    bias=pull-up|pull-down|off (pull-up)\n"
         "                    'mqtt': eight sensors on the MQTT broker, named in the\n"
         "                    configuration file's [mqtt.contact.N] tables (MQTT.md)\n";
}

std::string HelpFooter(const std::filesystem::path& logFile) {
  return "  --config=FILE     the configuration file (default: the first that exists of\n"
         "                    $XDG_CONFIG_HOME/zuduzer/zuduzer.conf, ~/.config/zuduzer/\n"
         "                    zuduzer.conf and /etc/zuduzer/zuduzer.conf); options given\n"
         "                    here override it\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "While the program runs, messages of the libraries it uses go to the log file\n"
         "  " +
         logFile.string() + "\n\n";
}

std::string HelpText(const std::filesystem::path& logFile) {
  return "Usage: zuduzer [OPTION]... WORD\n"
         "An eight-point alarm annunciator in an 80 x 25 colour terminal.\n"
         "\n"
         "Words:\n"
         "  MENU    the set-up menu: legends, sequence, voice, sounds, event recorder\n"
         "  DEMO    the panel, with the keys 1 to 8 standing in for the eight contacts\n"
         "  ALARM   the panel on the four game-port inputs, decoded with IOSET.DAT\n"
         "The data files (SETUP.DAT, LEGEND.DAT, IOSET.DAT, EVENT.DAT) are in the current\n"
         "directory.\n"
         "\n"
         "Options:\n"
         "  --audio=KIND      where the speaker's sound goes: the sound card (default),\n"
         "                    'none', or 'wav:FILE'\n"
         "  --printer=PATH    the printer device or file for LPT1 (default: the first of\n"
         "                    /dev/usb/lp0 and /dev/lp0 that exists)\n" +
         GamePortHelp() +
         "  --mqtt=URL        report to an MQTT broker: mqtt://HOST[:PORT],\n"
         "                    mqtts://HOST[:PORT] or unix:PATH; the [mqtt] section of the\n"
         "                    configuration file holds the rest, the password too\n" +
         HelpFooter(logFile) +
         "Exit status: 0 when the program ends; 2 for a command line or configuration file\n"
         "it cannot use or when not run in a terminal; 128 + N when ended by signal N\n"
         "(SIGTERM, SIGHUP, ...).\n";
}

}  // namespace zuduzer
