// What a remote part tells the program about itself, in one place in its own folder: its
// sections of the configuration file, its command-line options with their help lines, its
// secrets, the game-port kind whose contacts it reads, and how it is made for a run. The host
// reads a program's list of these and names no part itself.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conffile/config_file.hpp"
#include "platform/output_lines.hpp"
#include "platform/pass_beat.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/remote_consumer.hpp"

namespace zuduzer {

class InputSource;
class WakeSource;

// An option --NAME=VALUE of the part's, with its lines in --help (each ending in a newline).
struct RemoteOption {
  std::string_view name;
  std::string_view help;
  bool flag = false;  // --NAME alone, which takes no value (it reaches TakeOption as "")
};

// A secret the part takes. It is looked for in this order, the first found wins over the
// configuration file's value: the file that the option fileOption names, the environment
// variable, the service manager's credential of that name. Its value is the first line of the
// file or credential.
struct RemoteSecret {
  std::string_view credential;  // the credential's name: "web-token"
  std::string_view variable;    // empty: none
  std::string_view fileOption;  // one of the part's options; empty: none
};

// The run that a part is made for.
struct RemoteRun {
  std::string_view program;   // the program's name ("zuduzer"): a part may name itself after it
  std::string_view mode;      // the run's word in capitals ("ALARM", "DEMO", "MENU"), or empty
  bool reports = false;       // the program reports its runs (the outbox); else it has no panel
  std::string_view gamePort;  // --gameport
  OutboxHub& hub;             // where a part that takes reports attaches its queue
  // The machine's maker of output lines (relays), for a part that drives them; null: none.
  OutputLinesMaker outputLines = nullptr;
  // The scan loop's passes, for a part that tells the panel's health (it calls Watch); null
  // in a program without a panel.
  PassBeat* passes = nullptr;
};

// The contacts a part reads for its game-port kind: an input source, and its own news for the
// wait loop. A null source: nothing answers the port in this run.
struct PartContacts {
  InputSource* source = nullptr;
  WakeSource* wake = nullptr;
};

// One run's settings of a part: filled from the configuration file, its secrets and the command
// line, in that order, then made into the part.
class RemotePartSetup {
 public:
  virtual ~RemotePartSetup() = default;
  // Its sections of the configuration file, over these settings.
  virtual std::vector<ConfigTable> Tables() = 0;
  // A secret of its list, found at source ("ZUDUZER_WEB_TOKEN", "the credential web-token").
  // False with why when the value cannot be used.
  virtual bool TakeSecret(const RemoteSecret& secret, const std::string& value,
                          std::string& why) = 0;
  // An option of its list that the command line gave. False with why.
  virtual bool TakeOption(std::string_view name, const std::string& value, std::string& why) = 0;
  // Once the settings are complete, before the terminal is touched: when an option asked the
  // part for something done in place of the run (--notify-test), does it; output is for the
  // user's standard output and exitCode the program's. False: the run goes on.
  virtual bool ActInstead(std::string& /*output*/, int& /*exitCode*/) { return false; }
  // The part, or null when the settings do not ask for it in this run (error then empty); null
  // with error when it cannot be made.
  virtual std::unique_ptr<RemoteConsumer> Make(const RemoteRun& run, std::string& error) = 0;
  // After Make, for a part with a game-port kind chosen by --gameport: its contacts. False with
  // why when it cannot give them.
  virtual bool Contacts(PartContacts& contacts, std::string& why) {
    contacts = {};
    why.clear();
    return true;
  }
};

struct RemotePart {
  std::string_view name;  // in messages: "mqtt", "web"
  std::span<const RemoteOption> options;
  std::span<const RemoteSecret> secrets;
  std::string_view gamePort;      // --gameport=KIND whose contacts it reads; empty: none
  std::string_view gamePortHelp;  // that kind's lines in --help, as a GamePortKind's help
  std::unique_ptr<RemotePartSetup> (*setup)();
};

// A part's setup over its own settings type: the sections come from the part's table.
template <typename Settings>
class RemotePartSetupOf : public RemotePartSetup {
 public:
  explicit RemotePartSetupOf(std::span<const ConfigSection<Settings>* const> sections)
      : sections_(sections) {}
  std::vector<ConfigTable> Tables() override {
    std::vector<ConfigTable> tables;
    for (const ConfigSection<Settings>* section : sections_)
      tables.emplace_back(*section, settings);
    return tables;
  }

  Settings settings;

 private:
  std::span<const ConfigSection<Settings>* const> sections_;
};

}  // namespace zuduzer
