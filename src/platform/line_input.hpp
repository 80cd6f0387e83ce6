// The line read of the DOS console, used to wait for Enter and to type legends.
#pragma once

#include <string>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace zuduzer {

// Reads a line up to Enter: characters are echoed at the cursor in the current colours,
// Backspace edits, keys without a character and other control keys are ignored, at most 255
// characters; Enter moves the cursor to the start of the next row (scrolling at row 25).
std::string ReadLine(Console& console, Keyboard& keyboard);

// The same read, answered by itself when no Enter has come within ms of the clock: the cursor
// then moves on as after Enter. Keys typed meanwhile are taken as ReadLine takes them. True when
// it was answered so.
bool ReadLineWithin(Console& console, Keyboard& keyboard, Clock& clock, int ms);

}  // namespace zuduzer
