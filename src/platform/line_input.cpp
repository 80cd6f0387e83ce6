#include "platform/line_input.hpp"

namespace zuduzer {
namespace {

constexpr size_t kMaxLineLength = 255;
// How often a read that answers itself looks for keys.
constexpr int kLookEveryMs = 20;

// Takes one key into the line; true for Enter.
bool TakeKey(Console& console, Keyboard& keyboard, std::string& line) {
  uint8_t key = keyboard.ReadKey();
  if (key == kKeyEnter) return true;
  if (key == 0) {
    keyboard.ReadKey();  // the scan code of a key without a character
    return false;
  }
  if (key == kKeyBackspace) {
    if (!line.empty()) {
      line.pop_back();
      console.CursorBack();
      console.Write(' ');
      console.CursorBack();
    }
    return false;
  }
  // Other control keys (Tab, Escape, Ctrl letters) have no place in a typed line.
  if (key < 32) return false;
  if (line.size() < kMaxLineLength) {
    line.push_back(static_cast<char>(key));
    console.Write(static_cast<char>(key));
  }
  return false;
}

}  // namespace

std::string ReadLine(Console& console, Keyboard& keyboard) {
  std::string line;
  while (!TakeKey(console, keyboard, line)) {
  }
  console.NewLine();
  return line;
}

bool ReadLineWithin(Console& console, Keyboard& keyboard, Clock& clock, int ms) {
  std::string line;
  const uint64_t endUs = clock.NowUs() + static_cast<uint64_t>(ms) * 1000;
  bool entered = false;
  // Short delays rather than key tests alone: a key test at rest may sleep for long.
  while (!entered && clock.NowUs() < endUs) {
    while (!entered && keyboard.KeyPressed()) entered = TakeKey(console, keyboard, line);
    if (!entered) clock.DelayMs(kLookEveryMs);
  }
  while (!entered && keyboard.KeyPressed()) entered = TakeKey(console, keyboard, line);
  console.NewLine();
  return !entered;
}

}  // namespace zuduzer
