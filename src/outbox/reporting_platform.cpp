#include <optional>
#include <utility>
#include <vector>

#include "context.hpp"
#include "outbox/outbox.hpp"

namespace zuduzer {

// The base clock, with the outbox looking at the program before each wait (a delay, a tick read).
class ReportingPlatform::WaitClock : public Clock {
 public:
  explicit WaitClock(Clock& inner) : inner_(inner) {}
  uint64_t NowUs() override { return inner_.NowUs(); }
  void DelayMs(int n) override {
    Look();
    inner_.DelayMs(n);
  }
  void SpendUs(double us) override { inner_.SpendUs(us); }
  uint32_t BiosTicks() override {
    Look();
    return inner_.BiosTicks();
  }
  LocalDateTime LocalNow() override { return inner_.LocalNow(); }

  Outbox* outbox = nullptr;

 private:
  void Look() {
    if (outbox != nullptr) outbox->OnWait();
  }
  Clock& inner_;
};

// The base keyboard, with the outbox looking at each key test, and the remote commands of the
// inbox ahead of the typed keys, one at a time: a command is taken when it is read, and a flush
// discards typed keys only, so that a command offered at a key test is read at the next one.
class ReportingPlatform::WaitKeyboard : public Keyboard {
 public:
  WaitKeyboard(Keyboard& inner, KeyInbox& inbox, bool acceptKeys)
      : inner_(inner), inbox_(inbox), acceptKeys_(acceptKeys) {}

  bool KeyPressed() override {
    Look();
    return Injected() || inner_.KeyPressed();
  }
  uint8_t ReadKey() override {
    Look();
    // Without remote keys the base keyboard may sleep until a key; with them it is tested
    // until either kind of key is there.
    while (acceptKeys_ && !Injected() && !inner_.KeyPressed()) {
    }
    if (!next_) {
      uint8_t key = inner_.ReadKey();
      if (outbox != nullptr) outbox->OnKeyRead(KeySource::Keyboard);
      return key;
    }
    RemoteKey key = *next_;
    next_.reset();
    if (outbox != nullptr) {
      outbox->OnKeyRead(key.source);
      outbox->OnCommand(key, CommandOutcome::Taken);
    }
    return key.ch;
  }
  void Flush() override {
    Look();
    inner_.Flush();
    if (outbox != nullptr) outbox->OnKeysFlushed();
  }
  void PassBegins() override { inner_.PassBegins(); }

  Outbox* outbox = nullptr;

 private:
  void Look() {
    if (outbox != nullptr) outbox->OnWait();
  }
  bool Injected() {
    if (acceptKeys_ && !next_) {
      bool scanning = outbox != nullptr && outbox->Scanning();
      next_ = inbox_.Take(scanning, refused_);
      for (const RemoteKey& key : refused_) {
        if (outbox != nullptr)
          outbox->OnCommand(key, CommandOutcome::Refused, "the panel is not in DEMO or ALARM");
      }
      refused_.clear();
    }
    return next_.has_value();
  }

  Keyboard& inner_;
  KeyInbox& inbox_;
  bool acceptKeys_;
  std::optional<RemoteKey> next_;
  std::vector<RemoteKey> refused_;
};

ReportingPlatform::ReportingPlatform(const Platform& base, bool acceptKeys,
                                     std::function<uint64_t()> nowUs)
    : inbox_(std::move(nowUs)),
      clock_(std::make_unique<WaitClock>(base.clock)),
      keyboard_(std::make_unique<WaitKeyboard>(base.keyboard, inbox_, acceptKeys)),
      wrapped_{*clock_,    base.console, *keyboard_,    base.speaker,
               base.files, base.printer, base.gamePort, base.supervisor} {}

ReportingPlatform::~ReportingPlatform() = default;

void ReportingPlatform::Attach(Context& ctx, OutboxSink& sink) {
  outbox_ = std::make_unique<Outbox>(ctx, sink);
  clock_->outbox = outbox_.get();
  keyboard_->outbox = outbox_.get();
  ctx.outbox = outbox_.get();
}

}  // namespace zuduzer
