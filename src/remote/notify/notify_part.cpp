/*
 * Connects the notify command to the program's remote parts through the table entry at the end,
 * whose function makes a NotifySetup. The setup notes whether the test option was given;
 * ActInstead then runs one test in place of the usual work, and Make otherwise builds the notifier
 * from the same settings.
 */
#include "remote/notify/notify_part.hpp"

#include <memory>
#include <string>

#include "remote/notify/notifier.hpp"
#include "remote/notify/notify_settings.hpp"

namespace zuduzer {
namespace {

constexpr RemoteOption kOptions[] = {
    {"notify-test",
     "  --notify-test     run the notify command of the configuration file once with a\n"
     "                    test event, show what it wrote and exit (0 when it succeeded)\n",
     true},
};
constexpr const ConfigSection<NotifySettings>* kSections[] = {&kNotifyConfigSection};

class NotifySetup : public RemotePartSetupOf<NotifySettings> {
 public:
  NotifySetup() : RemotePartSetupOf(kSections) {}

  bool TakeSecret(const RemoteSecret&, const std::string&, std::string&) override { return true; }

  // The name is not looked at because kOptions holds a single option; a second one would need a
  // test here.
  bool TakeOption(std::string_view /*name*/, const std::string& /*value*/,
                  std::string& /*why*/) override {
    test_ = true;
    return true;
  }

  // False leaves output and exitCode untouched. Exit code 2 means no command is set, 1 that the
  // test failed.
  bool ActInstead(std::string& output, int& exitCode) override {
    if (!test_) return false;
    if (settings.command.empty()) {
      output =
          "notify test: no notify command: set command in the [notify] section of the "
          "configuration file\n";
      exitCode = 2;
      return true;
    }
    exitCode = RunNotifyTest(settings, output) ? 0 : 1;
    return true;
  }

  // Null with an empty error means there is nothing to run, not a failure; MakeNotifier also gives
  // null without a command.
  std::unique_ptr<RemoteConsumer> Make(const RemoteRun& run, std::string& error) override {
    error.clear();
    if (!run.reports) return nullptr;
    return MakeNotifier(settings, run.hub);
  }

 private:
  bool test_ = false;
};

}  // namespace

const RemotePart kNotifyPart{
    "notify", kOptions,
    {},       "",
    "",       []() -> std::unique_ptr<RemotePartSetup> {
                               return std::make_unique<NotifySetup>(); }};

}  // namespace zuduzer
