// The BIOS keyboard as the program sees it: a buffer of key codes. Characters are code-page-437
// bytes; a key without a character is the byte 0 followed by the PC scan code.
#pragma once

#include <cstdint>
#include <deque>

namespace zuduzer {

// PC scan codes of the keys without a character that the terminal front end recognises.
namespace scan {
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
}  // namespace scan

inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEscape = 27;
inline constexpr uint8_t kKeyCtrlC = 3;

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Is a key waiting? Never waits for a person: the answer is as of now. Meanwhile the platform
  // may let the machine sleep, while the program's loop only looks, until something can change
  // (a key, the inputs, the screen's own blinking, the clock), so that loops without a delay do
  // not burn a processor.
  virtual bool KeyPressed() = 0;

  // Takes the next key code, waiting for one when the buffer is empty.
  virtual uint8_t ReadKey() = 0;

  // Discards every key code already typed, without waiting (BIOS functions 01h and 00h).
  virtual void Flush() = 0;

  // A scan loop begins a pass: the key tests from here to the next pass are one round of the
  // loop, by which the machine judges whether the loop is at rest and its key tests may sleep.
  // Every keyboard says what it does with it (a wrapper passes it on), so that none drops it.
  virtual void PassBegins() = 0;
};

// The buffer behind both keyboards: whole keys go in, key codes come out.
class KeyBuffer {
 public:
  void PushChar(uint8_t ch) { codes_.push_back(ch); }
  void PushScan(uint8_t scanCode) {
    codes_.push_back(0);
    codes_.push_back(scanCode);
  }
  bool Empty() const { return codes_.empty(); }
  uint8_t Pop() {
    uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
  }
  void Clear() { codes_.clear(); }

 private:
  std::deque<uint8_t> codes_;
};

}  // namespace zuduzer
