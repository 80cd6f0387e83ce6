// Code page 437, the character set of the console and of the program's text files: its glyphs
// as Unicode code points, and text typed in UTF-8 brought into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuduzer {

// The glyph that the PC shows for a byte (byte 0 shows as a space).
char32_t Cp437ToCodePoint(uint8_t byte);

// The byte whose glyph is the code point: ASCII stands for itself, everything else is looked up
// in the upper half of the code page; -1 when the code page lacks it. The glyphs of the control
// bytes 1 to 31 are not offered, since those bytes mean line ends and end-of-file in a text file.
int Cp437FromCodePoint(char32_t codePoint);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The length of the UTF-8 sequence that a byte starts (1 for ASCII), or 0 for a byte that cannot
// start a well-formed one.
size_t Utf8SequenceLength(uint8_t lead);

// Decodes the UTF-8 sequence at bytes[pos]: the bytes it takes, or 0 when it is not well-formed
// (cut short, overlong, a surrogate or above U+10FFFF). The one decoder of the program's text
// files and of its keyboard.
size_t DecodeUtf8(std::string_view bytes, size_t pos, char32_t& codePoint);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF) and hold at least one multi-byte sequence.
bool IsMultiByteUtf8(std::string_view bytes);

// Code-page-437 bytes as the screen shows them, in UTF-8: every byte as its glyph, the low ones
// included.
std::string Cp437GlyphsToUtf8(std::string_view bytes);

// Code-page-437 bytes as a line of a text file: bytes from 128 up as the UTF-8 of their glyphs,
// the rest unchanged, so that Utf8LineToCp437 reads it back equal.
std::string Cp437LineToUtf8(std::string_view line);

// One line of a text file as code-page-437 bytes: a line that IsMultiByteUtf8 accepts is
// converted, characters the code page lacks becoming '?'; any other line is already code page
// 437 (as DOS wrote it) and comes back unchanged.
std::string Utf8LineToCp437(std::string_view line);

}  // namespace zuduzer
