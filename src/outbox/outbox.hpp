// The outbox: how the program tells remote consumers what happened, off the panel's own path.
// The portable side decides what to report and when: the panel reports each state it shows for a
// point (a change when it differs from the last one shown), the recorder each line it writes and
// what became of it, the host's entry the start and end of the run; the screen is looked at in
// every wait of the clock and the keyboard, so that a frame is what the terminal shows at that
// wait. Reports go to a sink that never waits (on Linux, OutboxHub's queues).
//
// Off unless a consumer asks for it: without an outbox the context's pointer is null and the
// platform is not wrapped, so the panel does and costs nothing more than that null test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "outbox/key_inbox.hpp"
#include "outbox/report.hpp"
#include "platform/platform.hpp"

namespace zuduzer {

struct Context;

class OutboxSink {
 public:
  virtual ~OutboxSink() = default;
  // Called on the panel's thread; must never wait.
  virtual void Post(ReportPtr report) = 0;
};

class Outbox {
 public:
  Outbox(Context& ctx, OutboxSink& sink);

  // From the host's entry, around the program's run.
  void OnRunStart(std::string_view mode, bool noInputs = false);
  void OnRunEnd(int exitCode);  // the last screen first, if it changed
  // At every wait: the screen, if it changed since the last frame, and in the scan the voice.
  void OnWait();
  // From the scan loop of DEMO or ALARM: the panel is drawn and its first pass begins.
  void OnPanelReady();
  // From the panel: it has just written the code of this state for a point.
  void OnPointShown(int point, SequenceState shown);
  // From the live loop: a point's input trouble changed.
  void OnTrouble(int point, InputTrouble trouble);
  // From the recorder (through RecordReport).
  void OnRecord(RecordWritten record);
  // From the recorder: one of its destinations failed, or works again.
  void OnPanelProblem(PanelProblem problem);
  // From the sequence: the point has just been acknowledged, or cleared by a reset, by the key
  // being handled or, outside a key's handling, by the sequence itself.
  void OnAcknowledged(int point);
  void OnCleared(int point);

  // From the keyboard: a key was read, and its handling is over with the flush that follows.
  void OnKeyRead(KeySource source);
  void OnKeysFlushed();
  // From the keyboard: what became of a remote command.
  void OnCommand(const RemoteKey& key, CommandOutcome outcome, std::string reason = {});
  // The scan loop runs: from the panel's start until the run ends.
  bool Scanning() const { return scanning_; }

 private:
  void PostScreenIfChanged();
  void PostVoiceIfChanged();
  void PostEvent(int point, EventKind kind, KeySource source);
  void PostOnce(int point, EventKind kind);
  void PostDueOnce(int point, EventState due, EventKind kind);
  template <typename What>
  void Post(uint64_t timeUs, What what);

  Context& ctx_;
  OutboxSink& sink_;
  std::array<PanelState, kPointCount> states_{};
  std::array<KeySource, kPointCount> ackSource_{};
  std::array<KeySource, kPointCount> resetSource_{};
  // The events of each point's alarm so far, one bit per EventKind: an acknowledgement or a
  // return may be posted ahead of its display.
  std::array<unsigned, kPointCount> posted_{};
  KeySource keySource_ = KeySource::Auto;  // the key being handled, else Auto
  uint64_t eventSeq_ = 0;
  bool scanning_ = false;
  int voiceShown_ = -1;  // the voice state last reported; -1: none yet
  uint64_t blinkEpochUs_ = 0;
  std::shared_ptr<const Report> lastFrame_;
  // The console's Changes() when it last matched lastFrame_.
  uint64_t framedChanges_ = 0;
};

// The recorder's report of one event line: who and when are taken at construction, before the
// destinations' waits; what the printer and the file did with the line at Post. Does nothing
// without an outbox.
class RecordReport {
 public:
  RecordReport(Context& ctx, RecordKind kind);
  // fileLine: the line in its EVENT.DAT form, without the line end.
  void Post(std::string fileLine, Delivery printer, Delivery file);

 private:
  Context& ctx_;
  RecordWritten record_;
};

// A platform wrapped for the outbox: its clock's and keyboard's waits report to the outbox, and
// its keyboard also takes the keys injected by remote consumers. Build the Context on
// Wrapped(), then Attach it.
class ReportingPlatform {
 public:
  // acceptKeys: remote consumers may inject keys. A key read that waits then makes key tests,
  // looking at the inbox at each, instead of waiting in the base keyboard's read for a typed
  // key; whoever injects also wakes a key test at rest (on Linux, the host's remote set).
  // nowUs: the inbox's clock for the life of a command (see KeyInbox).
  ReportingPlatform(const Platform& base, bool acceptKeys, std::function<uint64_t()> nowUs = {});
  ~ReportingPlatform();
  ReportingPlatform(const ReportingPlatform&) = delete;
  ReportingPlatform& operator=(const ReportingPlatform&) = delete;

  Platform& Wrapped() { return wrapped_; }
  // From now on ctx (made on Wrapped()) reports to sink; sets ctx.outbox.
  void Attach(Context& ctx, OutboxSink& sink);
  KeyInbox& Keys() { return inbox_; }

 private:
  class WaitClock;
  class WaitKeyboard;

  KeyInbox inbox_;
  std::unique_ptr<Outbox> outbox_;
  std::unique_ptr<WaitClock> clock_;
  std::unique_ptr<WaitKeyboard> keyboard_;
  Platform wrapped_;
};

}  // namespace zuduzer
