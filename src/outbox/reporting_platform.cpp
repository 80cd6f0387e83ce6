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

// The base keyboard, with the outbox looking at each key test and the injected keys ahead of
// the typed ones.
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
    return Injected() ? injected_.Pop() : inner_.ReadKey();
  }
  void Flush() override {
    Look();
    Injected();
    injected_.Clear();
    inner_.Flush();
  }

  Outbox* outbox = nullptr;

 private:
  void Look() {
    if (outbox != nullptr) outbox->OnWait();
  }
  bool Injected() {
    if (acceptKeys_) inbox_.TakeInto(injected_);
    return !injected_.Empty();
  }

  Keyboard& inner_;
  KeyInbox& inbox_;
  bool acceptKeys_;
  KeyBuffer injected_;
};

ReportingPlatform::ReportingPlatform(const Platform& base, bool acceptKeys)
    : clock_(std::make_unique<WaitClock>(base.clock)),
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
