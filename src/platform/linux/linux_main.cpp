#include "platform/linux/linux_main.hpp"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context.hpp"
#include "platform/linux/audio_output.hpp"
#include "platform/linux/command_line.hpp"
#include "platform/linux/config_file.hpp"
#include "platform/linux/game_port_backends.hpp"
#include "platform/linux/linux_clock.hpp"
#include "platform/linux/linux_files.hpp"
#include "platform/linux/outbox_hub.hpp"
#include "platform/linux/printer_device.hpp"
#include "platform/linux/state_log.hpp"
#include "platform/linux/terminal.hpp"
#include "platform/program_exit.hpp"
#include "recorder/texts.hpp"
#include "remote/mqtt/mqtt_client.hpp"

namespace zuduzer {
namespace {

constexpr int kUsageError = 2;

// Everything of one run, from the first look at the terminal to the restored terminal.
int Run(const LinuxProgram& program, const CommandLine& line, const FileSettings& fileSettings,
        StderrToLog& log) {
  Console console;
  Terminal terminal(console, STDIN_FILENO, STDOUT_FILENO);
  LinuxClock clock(terminal);

  // Remote consumers attach their queues to the hub before the run and stop before it goes.
  OutboxHub hub;
  std::string error;
  std::unique_ptr<MqttClient> mqtt;
  if (!fileSettings.mqtt.broker.empty()) {
    mqtt = std::make_unique<MqttClient>(fileSettings.mqtt, program.name);
    if (!mqtt->Configure(error)) {
      log.Tell("mqtt: " + error);
      return kUsageError;
    }
  }
  std::unique_ptr<AudioOutput> audio = MakeAudioOutput(line.audio, clock, error);
  if (!audio) {
    log.Tell("--audio=" + line.audio + ": " + error);
    return kUsageError;
  }
  std::unique_ptr<Printer> printer = OpenPrinter(line.printer);
  if (!printer) {
    log.Tell("--printer=" + line.printer + ": the printer cannot be opened");
    return kUsageError;
  }
  error.clear();
  std::unique_ptr<GamePort> gamePort;
  if (line.gamePort == "mqtt") {
    if (!mqtt) error = "a broker is needed: --mqtt=URL, or broker in [mqtt]";
    if (mqtt && mqtt->UseContacts(error))
      gamePort = std::make_unique<EmulatedGamePort>(clock, mqtt->Contacts());
    if (!gamePort) error = "--gameport=mqtt: " + error;
  } else {
    gamePort = MakeGamePort(line.gamePort, clock, error);
  }
  if (!gamePort) {
    log.Tell(error);  // it names the option
    return kUsageError;
  }

  std::error_code cwdError;
  std::filesystem::path directory = std::filesystem::current_path(cwdError);
  if (cwdError) directory = ".";
  LinuxFiles files(directory);
  Speaker speaker{clock, *audio};
  TerminalKeyboard keyboard(terminal, clock);
  Platform platform{clock, console, keyboard, speaker, files, *printer, *gamePort};
  // Without a consumer the platform is used as it is and the outbox stays off.
  OutboxQueue* mqttReports = mqtt && program.publishes ? &hub.Attach() : nullptr;
  bool remoteKeys = mqtt && mqtt->Settings().remoteKeys;
  std::optional<ReportingPlatform> reporting;
  if (hub.HasConsumers()) reporting.emplace(platform, remoteKeys);
  auto ctx = std::make_unique<Context>(reporting ? reporting->Wrapped() : platform);
  if (reporting) reporting->Attach(*ctx, hub);
  if (mqtt) mqtt->Start(mqttReports, reporting ? &reporting->Keys() : nullptr);

  if (!terminal.Start(error)) {
    log.Tell(error);
    return kUsageError;
  }
  int code = 0;
  std::string failure;
  if (ctx->outbox != nullptr)
    ctx->outbox->OnRunStart(line.words.empty() ? "" : UpperCase(line.words.front()));
  try {
    code = program.entry(*ctx, line.words);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (ctx->outbox != nullptr) ctx->outbox->OnRunEnd(failure.empty() ? code : 1);
  speaker.ToneOff();
  try {
    audio->Close();
  } catch (const ProgramExit&) {
    // Ending already; a second request changes nothing.
  }
  terminal.Restore();
  if (mqtt) mqtt->Stop();
  // The panel ran on; the user learns at the end what the recording is missing.
  if (!audio->Failure().empty()) log.Tell(audio->Failure());
  if (!failure.empty()) {
    log.Tell("internal error: " + failure);
    code = 1;
  }
  return code;
}

}  // namespace

int RunOnLinux(int argc, char** argv, const LinuxProgram& program) {
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (line.error.empty() && !program.takesWords && !line.words.empty())
    line.error = "unexpected word '" + line.words.front() + "'";
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.name,
                 line.error.c_str(), program.name);
    return kUsageError;
  }
  std::filesystem::path logFile = LogFilePath();
  if (line.help) {
    std::fputs(program.helpText(logFile).c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s %s\n", program.name, ZUDUZER_VERSION);
    return 0;
  }
  FileSettings fileSettings;
  std::string configError;
  BrokerAddress ignored;
  if (!LoadFileSettings(line.config, fileSettings, configError)) {
    std::fprintf(stderr, "%s: %s\n", program.name, configError.c_str());
    return kUsageError;
  }
  if (!line.mqtt.empty() && !ParseBrokerUrl(line.mqtt, ignored, configError)) {
    std::fprintf(stderr, "%s: --mqtt=%s: %s\n", program.name, line.mqtt.c_str(),
                 configError.c_str());
    return kUsageError;
  }
  if (!line.mqtt.empty()) fileSettings.mqtt.broker = line.mqtt;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "%s: not a terminal: the program needs a terminal of 80 x 25 or more on "
                 "standard input and standard output\n",
                 program.name);
    return kUsageError;
  }
  tzset();
  // Before any library is opened: their messages must not reach the screen.
  StderrToLog log;
  log.Redirect(logFile);
  int code = Run(program, line, fileSettings, log);
  log.Restore();
  return code;
}

}  // namespace zuduzer
