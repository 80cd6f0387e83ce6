#include "platform/line_input.hpp"

namespace zuduzer {

std::string ReadLine(Console& console, Keyboard& keyboard) {
  std::string line;
  for (;;) {
    uint8_t key = keyboard.ReadKey();
    if (key == kKeyEnter) break;
    if (key == 0) {
      keyboard.ReadKey();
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
    if (line.size() < 255) {
      line.push_back(static_cast<char>(key));
      console.Write(static_cast<char>(key));
    }
  }
  console.NewLine();
  return line;
}

}  // namespace zuduzer
