// The relay outputs as a remote part: on a thread of its own it folds the outbox's reports into
// the panel's view and shows on its output lines what the panel shows: the horn while any point
// is in unacknowledged alarm, the ringback while any returned point waits for its reset, the
// common alarm while any point is not normal, the trouble while any input has trouble or the
// panel a problem, the healthy contact while the scan loop runs and passes, and each point's
// lamp as its light. Every line is off before the scan loop begins and once the run ends. The
// panel never waits for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/log.hpp"
#include "platform/output_lines.hpp"
#include "platform/pass_beat.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/outputs/outputs_settings.hpp"
#include "remote/panel_view.hpp"
#include "remote/remote_consumer.hpp"

namespace zuduzer {

class RelayOutputs : public RemoteConsumer {
 public:
  // A scan loop that has not passed for this long is taken for hung: the healthy contact drops
  // (the service manager's watchdog ends such a panel after the same time). A pass may take
  // long while eight points sound and speak in turn.
  static constexpr uint64_t kHangUs = 60000000;
  // Lines that failed are set again this often.
  static constexpr uint64_t kRetryUs = 1000000;

  using Levels = std::array<LineLevel, kOutputCount>;

  // passes: the scan loop's beat, for the healthy contact; null: healthy follows the scan loop
  // alone. log: where the lines' failures go (null: the log).
  RelayOutputs(std::unique_ptr<OutputLines> lines, OutboxQueue& queue,
               const PassBeat* passes = nullptr, LogSink log = nullptr, uint64_t hangUs = kHangUs);
  ~RelayOutputs() override;
  RelayOutputs(const RelayOutputs&) = delete;
  RelayOutputs& operator=(const RelayOutputs&) = delete;

  bool TakesKeys() const override { return false; }
  void Start(KeyInjector* keys) override;
  // Stops the thread and puts every line off.
  void Stop() override;

  // What the lines should show at nowUs (a flashing lamp as on or off when the lines cannot
  // flash by themselves).
  Levels Wanted(uint64_t nowUs) const;

 private:
  void Loop();
  void Take(const Report& report, uint64_t nowUs);
  void ShowIfChanged(uint64_t nowUs);
  int TimeoutMs(uint64_t nowUs) const;
  bool Flashing() const;
  bool Healthy(uint64_t nowUs) const;

  std::unique_ptr<OutputLines> lines_;
  OutboxQueue& queue_;
  const PassBeat* passes_;
  uint64_t hangUs_;
  LogSink log_;
  SaidOnce failures_;
  PanelView view_;
  uint64_t blinkEpochUs_ = 0;  // the run's start: the panel's blink phases count from it
  uint64_t scanUs_ = 0;        // when the scan began, a pass of its own
  Levels shown_{};
  bool failing_ = false;
  bool stopped_ = false;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace zuduzer
