// The machine of the soak runs: the fake clock and console, a keyboard whose keys arrive at
// virtual times and that reports every key test to the run, a printer that can fail, eight
// contacts on the emulated game port, and a speaker that only counts its changes. Nothing here
// grows with the length of a run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "platform/contact_network.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/keyboard.hpp"

namespace zuduzer::soak {

// Thrown from a key test to end the program at the end of the simulated period, or at the
// first broken rule.
struct SoakStop {};

class SoakKeyboard : public Keyboard {
 public:
  // onTest runs at every key test and key read, before any key is taken.
  SoakKeyboard(fake::FakeClock& clock, std::function<void()> onTest)
      : clock_(clock), onTest_(std::move(onTest)) {}

  bool KeyPressed() override {
    onTest_();
    ReleaseDue();
    if (!buffer_.Empty()) return true;
    clock_.Advance(1000);
    ReleaseDue();
    return false;
  }

  uint8_t ReadKey() override {
    onTest_();
    ReleaseDue();
    if (buffer_.Empty()) {
      if (script_.empty()) {
        if (!answer) throw fake::ScriptExhausted("the program waits for a key nobody types");
        TypeAt(clock_.NowUs(), answer());
      }
      clock_.Advance(script_.begin()->first - std::min(script_.begin()->first, clock_.NowUs()));
      ReleaseDue();
    }
    --buffered_;
    ++keysRead;
    lastRead = buffer_.Pop();
    return lastRead;
  }

  void Flush() override {
    ReleaseDue();
    buffer_.Clear();
    buffered_ = 0;
  }
  void PassBegins() override {}

  // Keys typed at the same time keep their order (a key without a character is 0 and its scan
  // code, one after the other).
  void TypeAt(uint64_t timeUs, uint8_t code) { script_.emplace(timeUs, code); }
  uint64_t NextScriptedUs() const { return script_.empty() ? UINT64_MAX : script_.begin()->first; }
  size_t Buffered() const { return buffered_; }
  size_t Scripted() const { return script_.size(); }

  std::function<uint8_t()> answer;  // the key for a read that nothing was typed for
  uint64_t keysRead = 0;
  uint8_t lastRead = 0;

 private:
  void ReleaseDue() {
    while (!script_.empty() && script_.begin()->first <= clock_.NowUs()) {
      buffer_.PushChar(script_.begin()->second);
      ++buffered_;
      script_.erase(script_.begin());
    }
  }

  fake::FakeClock& clock_;
  std::function<void()> onTest_;
  std::multimap<uint64_t, uint8_t> script_;
  KeyBuffer buffer_;
  size_t buffered_ = 0;
};

// A printer that fails with `fault` while it is not 0; the lines it took wait for the run.
class SwitchedPrinter : public Printer {
 public:
  int WriteLine(std::string_view line) override {
    if (fault != 0) return fault;
    lines.emplace_back(line);
    return 0;
  }
  int fault = 0;
  std::vector<std::string> lines;  // taken by the run at its next look
};

// Eight contacts on the game port through the recommended network; each trigger of the port
// notes what the contacts were then.
class SoakContacts : public ContactInputs {
 public:
  void Refresh() override { atTrigger = inAlarm; }
  ContactStates Contacts() override {
    ContactStates states;
    for (size_t i = 0; i < states.size(); ++i)
      states[i] = inAlarm[i] ? Contact::Open : Contact::Closed;
    return states;
  }
  std::array<bool, 8> inAlarm{};
  std::array<bool, 8> atTrigger{};
};

class CountingSink : public SpeakerSink {
 public:
  void OnSpeakerChange(uint64_t, const SpeakerState&) override { ++changes; }
  uint64_t changes = 0;
};

}  // namespace zuduzer::soak
