#include "host/remote_set.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "context.hpp"
#include "platform/linux/event_wake.hpp"
#include "platform/linux/terminal.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {

// The remote parts' keys, passed on to the outbox's inbox; each one also wakes a key test at
// rest, which would otherwise sleep on until the next news of the terminal or the field.
class RemoteSet::WakingKeys : public KeyInjector, public EventWake {
 public:
  explicit WakingKeys(KeyInjector& inbox) : inbox_(inbox) {}
  bool Inject(const RemoteKey& key) override {
    if (!inbox_.Inject(key)) return false;
    Ring();
    return true;
  }
  void Expire(KeySource source, std::vector<RemoteKey>& expired) override {
    inbox_.Expire(source, expired);
  }

 private:
  KeyInjector& inbox_;
};

RemoteSet::RemoteSet() = default;

RemoteSet::~RemoteSet() {
  Stop();
}

void RemoteSet::Add(std::unique_ptr<RemoteConsumer> part) {
  parts_.push_back(std::move(part));
}

std::unique_ptr<Context> RemoteSet::Start(Platform& machine, Terminal& terminal) {
  bool takesKeys = false;
  for (const auto& part : parts_) {
    takesKeys = takesKeys || part->TakesKeys();
    if (std::string page = part->PageUrl(); !page.empty()) {
      for (const auto& other : parts_) {
        if (other != part) other->LinkPage(page);
      }
    }
  }
  Platform* under = &machine;
  if (passes_.Watched()) {
    // The scan loops' passes beat for a part that watches them (the healthy relay).
    beating_.emplace(machine.supervisor, passes_, MonotonicNowUs);
    under = &beatingPlatform_.emplace(Platform{machine.clock, machine.console, machine.keyboard,
                                               machine.speaker, machine.files, machine.printer,
                                               machine.gamePort, *beating_});
    passesWatch_ = terminal.Loop().Add(passes_);
  }
  Platform& base = *under;
  if (hub_.HasConsumers()) reporting_.emplace(base, takesKeys, MonotonicNowUs);
  auto ctx = std::make_unique<Context>(reporting_ ? reporting_->Wrapped() : base);
  if (reporting_) {
    reporting_->Attach(*ctx, hub_);
    keys_ = std::make_unique<WakingKeys>(reporting_->Keys());
    keysWatch_ = terminal.Loop().Add(*keys_);
  }
  for (const auto& part : parts_) part->Start(keys_.get());
  return ctx;
}

void RemoteSet::Stop() {
  for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) (*part)->Stop();
}

}  // namespace zuduzer
