/*
 * Builds the relay outputs from the configuration. The setup object gathers both sections into one
 * OutputsSettings, and Make then opens the lines and hands them to a RelayOutputs with a queue of
 * its own.
 */
#include "remote/outputs/outputs_part.hpp"

#include <memory>
#include <string>

#include "remote/outputs/outputs_settings.hpp"
#include "remote/outputs/relay_outputs.hpp"

namespace zuduzer {
namespace {

constexpr const ConfigSection<OutputsSettings>* kSections[] = {&kOutputsConfigSection,
                                                               &kOutputLampsConfigSection};

class OutputsSetup : public RemotePartSetupOf<OutputsSettings> {
 public:
  OutputsSetup() : RemotePartSetupOf(kSections) {}

  bool TakeSecret(const RemoteSecret&, const std::string&, std::string&) override { return true; }
  bool TakeOption(std::string_view, const std::string&, std::string&) override { return true; }

  // A null result has two meanings: with error empty there is nothing to run, with error filled
  // the settings or the lines are at fault. A wired line without a device is an error; no device
  // and no line is not.
  std::unique_ptr<RemoteConsumer> Make(const RemoteRun& run, std::string& error) override {
    error.clear();
    if (settings.device.empty()) {
      if (settings.AnyWired())
        error = "outputs.device: name where the outputs go: a GPIO chip or file:PATH";
      return nullptr;
    }
    if (!run.reports || run.outputLines == nullptr) return nullptr;
    // Opened before the hub's Attach below, so that a failure here leaves no queue behind that
    // nobody reads.
    std::unique_ptr<OutputLines> lines = run.outputLines(settings.Choice(), error);
    if (!lines) {
      error = "outputs.device = \"" + settings.device + "\": " + error;
      return nullptr;
    }
    // The scan loop beats for the healthy output only where it is shown.
    PassBeat* passes = settings.ShowsHealthy() ? run.passes : nullptr;
    if (passes != nullptr) passes->Watch();
    return std::make_unique<RelayOutputs>(std::move(lines), run.hub.Attach(), passes);
  }
};

}  // namespace

const RemotePart kOutputsPart{"outputs",
                              {},
                              {},
                              "",
                              "",
                              []() -> std::unique_ptr<RemotePartSetup> {
                                return std::make_unique<OutputsSetup>(); }};

}  // namespace zuduzer
