// The line read of the DOS console, used to wait for Enter and to type legends.
#pragma once

#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace zuduzer {

// Reads a line up to Enter: characters are echoed at the cursor in the current colours,
// Backspace edits, keys without a character and other control keys are ignored, at most 255
// characters; Enter moves the cursor to the start of the next row (scrolling at row 25).
std::string ReadLine(Console& console, Keyboard& keyboard);

}  // namespace zuduzer
