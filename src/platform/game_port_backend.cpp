#include "platform/game_port_backend.hpp"

namespace zuduzer {
namespace {

// The emulated port together with the source it owns. What it offers the wait loop is the
// source's own (wake), for a source that can tell of its changes; a source that cannot
// (buttons) is looked at every kSourcePassUs while the port is read; fixed inputs need nothing.
class EmulatedBackend : public GamePortBackend {
 public:
  enum class Looks { OfTheSource, Scheduled, None };

  // owned: the source when the port owns it, else null. wake: the source's news, for
  // Looks::OfTheSource.
  EmulatedBackend(Clock& clock, InputSource& source, std::unique_ptr<InputSource>&& owned,
                  WakeSource* wake, Looks looks)
      : clock_(clock), owned_(std::move(owned)), port_(clock, source), wake_(wake), looks_(looks) {}
  EmulatedBackend(Clock& clock, std::unique_ptr<InputSource> source, WakeSource* wake, Looks looks)
      : EmulatedBackend(clock, *source, std::move(source), wake, looks) {}
  uint8_t Read() override { return port_.Read(); }
  void Write(uint8_t value) override {
    lastTriggerUs_ = clock_.NowUs();
    port_.Write(value);
  }
  PointTroubles Troubles() override { return port_.Troubles(); }
  bool AnswersNothing() const override { return looks_ == Looks::None; }

  std::span<const int> WakeFds() override {
    return looks_ == Looks::OfTheSource ? wake_->WakeFds() : std::span<const int>();
  }
  bool Woken(int fd, uint64_t nowUs) override {
    return looks_ != Looks::OfTheSource || wake_->Woken(fd, nowUs);
  }
  uint64_t NextLookUs(uint64_t nowUs) override {
    switch (looks_) {
      case Looks::OfTheSource:
        return wake_->NextLookUs(nowUs);
      case Looks::Scheduled:
        return CursorLookIfInUse(clock_, lastTriggerUs_ + kSourcePassUs, lastTriggerUs_, nowUs);
      case Looks::None:
        break;
    }
    return kNever;
  }
  uint64_t ChangesTaken() override {
    return looks_ == Looks::OfTheSource ? wake_->ChangesTaken() : 0;
  }

 private:
  Clock& clock_;
  std::unique_ptr<InputSource> owned_;
  EmulatedGamePort port_;
  WakeSource* wake_;
  Looks looks_;
  uint64_t lastTriggerUs_ = 0;
};

EmulatedBackend::Looks LooksOf(const WakeSource* wake) {
  return wake != nullptr ? EmulatedBackend::Looks::OfTheSource : EmulatedBackend::Looks::Scheduled;
}

// The help's column where each option's text begins.
constexpr std::string_view kHelpIndent = "                    ";

}  // namespace

std::unique_ptr<GamePortBackend> MakeNothingPort(Clock& clock) {
  auto nothing = std::make_unique<FixedInputs>();
  nothing->troubles.fill(InputTrouble::NoInput);
  return std::make_unique<EmulatedBackend>(clock, std::move(nothing), nullptr,
                                           EmulatedBackend::Looks::None);
}

std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, std::unique_ptr<InputSource> source,
                                                  WakeSource* wake) {
  return std::make_unique<EmulatedBackend>(clock, std::move(source), wake, LooksOf(wake));
}

std::unique_ptr<GamePortBackend> MakeEmulatedPort(Clock& clock, InputSource& source,
                                                  WakeSource* wake) {
  return std::make_unique<EmulatedBackend>(clock, source, nullptr, wake, LooksOf(wake));
}

uint64_t LookIfInUse(uint64_t lookUs, uint64_t lastUs, uint64_t nowUs) {
  constexpr uint64_t kInUseUs = 1000000;
  return lastUs + kInUseUs < nowUs ? WakeSource::kNever : lookUs;
}

uint64_t CursorLookIfInUse(Clock& clock, uint64_t lookUs, uint64_t lastUs, uint64_t loopNowUs) {
  // A second of use does not hang on the few milliseconds between the two times.
  if (LookIfInUse(lookUs, lastUs, loopNowUs) == WakeSource::kNever) return WakeSource::kNever;
  const uint64_t now = clock.NowUs();
  return loopNowUs + (lookUs > now ? lookUs - now : 0);
}

const GamePortKind* GamePortKinds::Find(std::string_view value) const {
  using enum GamePortKind::Rest;
  for (const GamePortKind& kind : kinds_) {
    if (!value.starts_with(kind.word)) continue;
    std::string_view rest = value.substr(kind.word.size());
    if (rest.empty() ? kind.rest != Required : rest[0] == ':' && kind.rest != None) return &kind;
  }
  return nullptr;
}

bool GamePortKinds::Knows(std::string_view value, std::string& why) const {
  if (Find(value) != nullptr) return true;
  why = "unknown game port; use ";
  std::vector<std::string_view> usages;
  for (const GamePortKind& listed : kinds_) {
    if (!listed.usage.empty()) usages.push_back(listed.usage);
  }
  for (size_t i = 0; i < usages.size(); ++i) {
    if (i > 0) why += i + 1 == usages.size() ? " or " : ", ";
    why += usages[i];
  }
  return false;
}

std::unique_ptr<GamePortBackend> GamePortKinds::Make(std::string_view value, Clock& clock,
                                                     std::string& error, bool* nothing) const {
  if (nothing != nullptr) *nothing = false;
  std::string why;
  std::unique_ptr<GamePortBackend> port;
  if (Knows(value, why)) port = Find(value)->make(value, clock, why);
  if (port == nullptr) {
    error = "--gameport=" + std::string(value) + ": " + why;
  } else if (nothing != nullptr) {
    *nothing = port->AnswersNothing();
  }
  return port;
}

std::string GamePortKinds::Help() const {
  std::string help = "  --gameport=KIND   ";
  bool first = true;
  for (const GamePortKind& kind : kinds_) {
    for (size_t at = 0; at < kind.help.size();) {
      size_t end = kind.help.find('\n', at);
      if (end == std::string_view::npos) end = kind.help.size();
      if (!first) help += kHelpIndent;
      first = false;
      help.append(kind.help.substr(at, end - at)).push_back('\n');
      at = end + 1;
    }
  }
  return help;
}

}  // namespace zuduzer
