#include "host/linux_main.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "context.hpp"
#include "host/command_line.hpp"
#include "host/file_settings.hpp"
#include "host/game_port_kinds.hpp"
#include "host/linux_machine.hpp"
#include "host/remote_set.hpp"
#include "platform/linux/gameport/gpio_outputs.hpp"
#include "platform/linux/state_log.hpp"
#include "platform/program_exit.hpp"
#include "shell/entry.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

constexpr int kUsageError = 2;
// How long the notice of a silent run stays on the terminal before the first screen.
constexpr auto kNoticeTime = std::chrono::seconds(2);

// Said in the log and, for a moment (none on a quick start, which nobody watches), on the
// terminal that the program is about to take over.
void ShowNotice(const char* programName, const std::string& notice, bool quickStart) {
  std::string line = std::string(programName) + ": " + notice;
  LogLine(line, LogPriority::Warning);
  line += "\r\n";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, line.data(), line.size());
  if (!quickStart) std::this_thread::sleep_for(kNoticeTime);
}

// An ending by signal N (the terminal's exit code 128 + N) ends the process by that signal with
// its default action, so that the shell or the service manager sees the real cause.
void EndBySignal(int code) {
  if (code <= 128 || code >= 128 + NSIG) return;
  int sig = code - 128;
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

// The folder of the data files, made absolute: the one --directory names, else the current one.
bool DataDirectory(const std::string& option, std::filesystem::path& directory) {
  std::error_code error;
  if (option.empty()) {
    directory = std::filesystem::current_path(error);
    if (error) directory = ".";
    return true;
  }
  directory = std::filesystem::absolute(option, error);
  return !error && std::filesystem::is_directory(directory, error);
}

// The program's remote parts for the run, made in their list's order into remotes. False with
// error.
bool MakeParts(FileSettings& settings, const RemoteRun& run, RemoteSet& remotes,
               std::string& error) {
  for (FileSettings::Part& part : settings.parts) {
    error.clear();
    std::unique_ptr<RemoteConsumer> made = part.setup->Make(run, error);
    if (!error.empty()) return false;
    if (made) remotes.Add(std::move(made));
  }
  return true;
}

// What answers the game port: a kind of --gameport, the parts' contacts among them. noInputs:
// nothing answers it (see GamePortKinds::Make).
std::unique_ptr<GamePortBackend> MakeRunGamePort(const std::string& choice, Clock& clock,
                                                 FileSettings& settings, std::string& error,
                                                 bool& noInputs) {
  return ProgramGamePortKinds(settings).Make(choice, clock, error, &noInputs);
}

struct PanelOption {
  const char* name;
  std::string CommandLine::*option;
  std::string PanelSettings::*fromFile;
};
constexpr PanelOption kPanelOptions[] = {
    {"gameport", &CommandLine::gamePort, &PanelSettings::gamePort},
    {"audio", &CommandLine::audio, &PanelSettings::audio},
    {"printer", &CommandLine::printer, &PanelSettings::printer},
    {"directory", &CommandLine::directory, &PanelSettings::directory},
};

// The [panel] section's values, where the command line gives none.
void ApplyPanelSettings(const PanelSettings& panel, CommandLine& line) {
  for (const PanelOption& each : kPanelOptions) {
    if (!(line.*each.option).empty() || (panel.*each.fromFile).empty()) continue;
    line.*each.option = panel.*each.fromFile;
    if (auto where = panel.where.find(each.name); where != panel.where.end())
      line.fromFile[each.name] = where->second;
  }
  line.unattended = line.unattended || panel.unattended;
}

// An error of an option's value ("--audio=VALUE: why") told of the file's line and key instead
// when the configuration file gave the value: the user typed no such option.
std::string NameTheFile(const std::string& error, const CommandLine& line) {
  for (const PanelOption& each : kPanelOptions) {
    auto where = line.fromFile.find(each.name);
    const std::string option = std::string("--") + each.name;
    if (where == line.fromFile.end() || !error.starts_with(option)) continue;
    const std::string given = option + "=" + line.*each.option + ": ";
    if (error.starts_with(given)) return where->second + ": " + error.substr(given.size());
    // A why that names the option with a value of its own ("--audio=wav: needs a file name").
    if (size_t colon = error.find(": "); colon != std::string::npos)
      return where->second + ": " + error.substr(colon + 2);
  }
  return error;
}

// Everything of one run, from the first look at the terminal to the restored terminal.
int Run(const LinuxProgram& program, const CommandLine& line,
        const std::filesystem::path& directory, FileSettings& fileSettings, StderrToLog& log) {
  LinuxMachine machine(STDIN_FILENO, STDOUT_FILENO);
  const std::string mode = line.words.empty() ? "" : text::UpperCase(line.words.front());
  // The remote parts stop and go before the machine; they are made first, because a part's
  // contacts may answer the game port.
  RemoteSet remotes;
  std::string error, silentWhy;
  if (!MakeParts(fileSettings,
                 {program.name, mode, program.reports, line.gamePort, remotes.Hub(),
                  MakeOutputLines, &remotes.Passes()},
                 remotes, error)) {
    log.Tell(error);
    return kUsageError;
  }
  bool noInputs = false;
  auto makeGamePort = [&](Clock& clock, std::string& why) {
    return MakeRunGamePort(line.gamePort, clock, fileSettings, why, noInputs);
  };
  if (!machine.Open({directory, line.audio, line.printer}, makeGamePort, error, silentWhy)) {
    log.Tell(NameTheFile(error, line));
    return kUsageError;
  }
  // ALARM on a port that nothing answers watches nothing: never in silence, and unattended
  // only when the configuration says so.
  noInputs = noInputs && mode == "ALARM";
  if (noInputs && line.unattended && line.gamePort != "none") {
    log.Tell(
        "no input: no --gameport and no joystick found, so ALARM would watch nothing; "
        "name the inputs with gameport in [panel], or gameport = \"none\" to run so");
    return kNotWatching;
  }
  // Nobody would see the panel's own windows about these: the service fails at once instead.
  if (line.unattended &&
      !CheckUnattendedNeeds(machine.platform(), line.words, directory.string(), error)) {
    log.Tell(error);
    return kNotWatching;
  }
  const bool quickStart = line.unattended && !fileSettings.panel.fullStart;
  if (noInputs)
    ShowNotice(program.name,
               "no input: nothing answers the game port, so every point reads "
               "normal (--gameport names the inputs)",
               quickStart);
  if (!silentWhy.empty())
    ShowNotice(program.name, silentWhy + ": the program runs without sound", quickStart);
  std::unique_ptr<Context> ctx = remotes.Start(machine.platform(), machine.terminal());
  ctx->options.unattended = line.unattended;
  ctx->options.quickStart = quickStart;

  if (!machine.terminal().Start(error)) {
    log.Tell(error);
    return kUsageError;
  }
  int code = 0;
  std::string failure;
  if (ctx->outbox != nullptr) ctx->outbox->OnRunStart(mode, noInputs);
  try {
    code = program.entry(*ctx, line.words);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (ctx->outbox != nullptr) ctx->outbox->OnRunEnd(failure.empty() ? code : 1);
  machine.Close();
  remotes.Stop();
  // The panel ran on; the user learns at the end what the recording is missing.
  if (!machine.audio().Failure().empty()) log.Tell(machine.audio().Failure(), LogPriority::Warning);
  if (!ctx->endNote.empty()) log.Tell(ctx->endNote);
  if (!failure.empty()) {
    log.Tell("internal error: " + failure);
    code = 1;
  }
  return code;
}

}  // namespace

int RunOnLinux(int argc, char** argv, const LinuxProgram& program) {
  CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                      PartOptionNames(program.parts), PartFlagNames(program.parts));
  if (line.error.empty() && !program.takesWords && !line.words.empty())
    line.error = "unexpected word '" + line.words.front() + "'";
  if (!line.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.name,
                 line.error.c_str(), program.name);
    return kUsageError;
  }
  if (line.help) {
    std::fputs(program.helpText(GamePortHelp(program.parts) + PartsHelp(program.parts)).c_str(),
               stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s %s\n", program.name, ZUDUZER_VERSION);
    return 0;
  }
  FileSettings fileSettings(program.parts);
  std::string configError;
  if (!LoadFileSettings(line.config, fileSettings, configError) ||
      !ApplyPartSecretsAndOptions(line, fileSettings, configError)) {
    std::fprintf(stderr, "%s: %s\n", program.name, configError.c_str());
    return kUsageError;
  }
  for (FileSettings::Part& part : fileSettings.parts) {
    std::string output;
    int exitCode = 0;
    if (!part.setup->ActInstead(output, exitCode)) continue;
    std::fputs(output.c_str(), stdout);
    return exitCode;
  }
  ApplyPanelSettings(fileSettings.panel, line);
  std::filesystem::path directory;
  if (!DataDirectory(line.directory, directory)) {
    std::fprintf(
        stderr, "%s: %s\n", program.name,
        NameTheFile(OptionError("directory", line.directory, "no such directory"), line).c_str());
    return kUsageError;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "%s: not a terminal: the program needs a terminal of 80 x 25 or more on "
                 "standard input and standard output\n",
                 program.name);
    return kUsageError;
  }
  tzset();
  // Before any library is opened: their messages must not reach the screen.
  // Under a service manager whose journal already collects standard error, it stays there.
  StderrToLog log(program.name);
  if (!IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO)) log.Redirect(LogFilePath());
  int code = Run(program, line, directory, fileSettings, log);
  log.Restore();
  EndBySignal(code);
  return code;
}

}  // namespace zuduzer
