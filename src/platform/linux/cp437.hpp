// Code page 437, the PC's character set, and Unicode: the glyph every code shows on screen and
// the code a typed character stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zuduzer {

// The glyph of a code. Codes 0 to 31 and 127 are their pictures (a smiling face, arrows, a
// house, ...), never control characters; 0 shows as a space and 255 as a no-break space.
char32_t Cp437ToUnicode(uint8_t code);

// The code of a typed character: ASCII as it stands, other characters by their glyph.
// Nothing for a character the code page does not have.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace zuduzer
