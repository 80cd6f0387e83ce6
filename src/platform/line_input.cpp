#include "platform/line_input.hpp"

namespace zuduzer {
namespace {

constexpr size_t kMaxLineLength = 255;

}  // namespace

std::string ReadLine(Console& console, Keyboard& keyboard) {
  std::string line;
  for (;;) {
    uint8_t key = keyboard.ReadKey();
    if (key == kKeyEnter) break;
    if (key == 0) {
      keyboard.ReadKey();  // the scan code of a key without a character
      continue;
    }
    if (key == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        console.CursorBack();
        console.Write(' ');
        console.CursorBack();
      }
      continue;
    }
    // Other control keys (Tab, Escape, Ctrl letters) have no place in a typed line.
    if (key < 32) continue;
    if (line.size() < kMaxLineLength) {
      line.push_back(static_cast<char>(key));
      console.Write(static_cast<char>(key));
    }
  }
  console.NewLine();
  return line;
}

}  // namespace zuduzer
