// The screen vocabulary by name: colours, colour pairs, rectangles, frame styles, screen slots
// and wipes, with the numbers that the console and the window toolkit take. Every colour, slot
// and wipe the program uses is written with these names.
#pragma once

#include <cstdint>

namespace zuduzer {

// A colour number as the console and the toolkit take it; 0 to 15 are the sixteen colours.
enum class Colour : uint8_t {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
};

constexpr int ColourNumber(Colour colour) {
  return static_cast<int>(colour);
}

// A text colour of 16 or more blinks in the colour of its low four bits. The screens mostly add
// the blink bit, 128 (132 is blinking red); the light of a returned point adds 16 (30 for
// yellow), which shows the same.
constexpr Colour Blinking(Colour colour) {
  return static_cast<Colour>(128 + ColourNumber(colour));
}
constexpr Colour Blinking16(Colour colour) {
  return static_cast<Colour>(16 + ColourNumber(colour));
}
// Each phase of the blinking lasts this long (the display adapter blinks about twice a
// second), wherever the screen is shown.
inline constexpr uint64_t kBlinkPhaseUs = 250000;

// A console background keeps only the low three bits of its number, so light red (12) shows
// red and white (15) light grey; the grey areas of the screens are given as 15. In a toolkit
// box a background of 8 or more also sets the blink bit.
inline constexpr Colour kLightGreyBackground = Colour::White;

// Text colour on background, as a toolkit box or area takes them ("yellow on red").
struct ColourPair {
  Colour fore;
  Colour back;
};

// The toolkit's attribute byte: fore + 16 x back, kept to 8 bits.
constexpr uint8_t AttributeOf(ColourPair colours) {
  return static_cast<uint8_t>(ColourNumber(colours.fore) + 16 * ColourNumber(colours.back));
}

// Light grey on black, the attribute of a cleared text-mode screen.
inline constexpr uint8_t kTextModeAttribute =
    AttributeOf({.fore = Colour::LightGrey, .back = Colour::Black});

// A rectangle of the screen: columns x1 to x2 and rows y1 to y2, counted from 1.
struct Rect {
  int x1, y1, x2, y2;
};

// The border of a toolkit box, in code-page-437 characters: corners, horizontal, vertical.
enum class Frame : uint8_t {
  Blank = 0,        // spaces
  Single = 1,       // 218 191 192 217, 196, 179
  Double = 2,       // 201 187 200 188, 205, 186
  DoubleSides = 3,  // 214 183 211 189, 196, 186
  DoubleTop = 4,    // 213 184 212 190, 205, 179
};

// The toolkit's screen slots are 1 to 10; the program uses two. The blank slot holds a blank
// black screen, used to clear the screen with a wipe. Slot 2 holds the panel as it stood when
// the scan loop began, or in MENU mode the set-up menu screen.
enum class ScreenSlot : uint8_t {
  Blank = 1,
  Panel = 2,
  Menu = 2,
};

// How a saved screen comes back. Any other value restores only the cursor.
enum class Wipe : uint8_t {
  UpFromBottom = 0,  // the image slides up from the bottom edge, one row per 50 ms step
  DownFromTop = 1,   // it slides down from the top, its last row first, one row per 50 ms step
  InFromRight = 2,   // it slides in from the right, its first column first, with no pause
  InFromLeft = 3,    // it slides in from the left, its last column first, with no pause
};

}  // namespace zuduzer
