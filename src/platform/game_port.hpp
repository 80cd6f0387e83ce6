// The game port at I/O port 201h: a write starts the four one-shot timers; bit i of a read stays
// 1 while timer i runs; bits 4 to 7 are the buttons (1 when not pressed).
#pragma once

#include <cstdint>

namespace zuduzer {

class GamePort {
 public:
  virtual ~GamePort() = default;
  virtual uint8_t Read() = 0;
  virtual void Write(uint8_t value) = 0;
  // Around each timed read loop; the PC disabled interrupts there. EndTimedLoop answers false
  // when the loop was visibly interrupted and its count should be measured again.
  virtual void BeginTimedLoop() {}
  virtual bool EndTimedLoop() { return true; }
};

// No game port: every bit reads 1, so every input times out.
class NoGamePort : public GamePort {
 public:
  uint8_t Read() override { return 0xFF; }
  void Write(uint8_t) override {}
};

}  // namespace zuduzer
