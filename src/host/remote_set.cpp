#include "host/remote_set.hpp"

#include "context.hpp"
#include "platform/linux/terminal.hpp"

namespace zuduzer {

// The remote parts' keys, passed on to the outbox's inbox; each one also wakes a key test at
// rest, which would otherwise sleep on until the next news of the terminal or the field.
class RemoteSet::WakingKeys : public KeyInjector, public EventWake {
 public:
  explicit WakingKeys(KeyInjector& inbox) : inbox_(inbox) {}
  void InjectChar(uint8_t ch) override {
    inbox_.InjectChar(ch);
    Ring();
  }
  void InjectScan(uint8_t scanCode) override {
    inbox_.InjectScan(scanCode);
    Ring();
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

std::unique_ptr<Context> RemoteSet::Start(Platform& base, Terminal& terminal) {
  bool takesKeys = false;
  for (const auto& part : parts_) takesKeys = takesKeys || part->TakesKeys();
  if (hub_.HasConsumers()) reporting_.emplace(base, takesKeys);
  auto ctx = std::make_unique<Context>(reporting_ ? reporting_->Wrapped() : base);
  if (reporting_) {
    reporting_->Attach(*ctx, hub_);
    keys_ = std::make_unique<WakingKeys>(reporting_->Keys());
    terminal.Watch(keys_.get());
  }
  for (const auto& part : parts_) part->Start(keys_.get());
  return ctx;
}

void RemoteSet::Stop() {
  for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) (*part)->Stop();
}

}  // namespace zuduzer
