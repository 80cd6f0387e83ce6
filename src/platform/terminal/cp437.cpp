#include "platform/terminal/cp437.hpp"

#include <array>

namespace zuduzer {
namespace {

// Bytes 0 to 31 and 127: the PC's glyphs for the control range.
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kHouseGlyph = 0x2302;

// Bytes 128 to 255.
constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Look-alikes that people type for glyphs of the code page.
struct Alias {
  char16_t codePoint;
  uint8_t byte;
};
constexpr std::array<Alias, 3> kAliases = {{
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
}};

}  // namespace

size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

size_t DecodeUtf8(std::string_view bytes, size_t pos, char32_t& codePoint) {
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint8_t lead = static_cast<uint8_t>(bytes[pos]);
  size_t length = Utf8SequenceLength(lead);
  if (length == 0 || pos + length > bytes.size()) return 0;
  codePoint = lead & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = static_cast<uint8_t>(bytes[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  if (codePoint < kMinimum[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

char32_t Cp437ToCodePoint(uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return kHouseGlyph;
  if (byte < 128) return byte;
  return kHighGlyphs[byte - 128u];
}

int Cp437FromCodePoint(char32_t codePoint) {
  if (codePoint < 128) return static_cast<int>(codePoint);
  for (size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == codePoint) return static_cast<int>(128 + i);
  }
  for (const Alias& alias : kAliases) {
    if (alias.codePoint == codePoint) return alias.byte;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

bool IsMultiByteUtf8(std::string_view bytes) {
  bool multiByte = false;
  for (size_t pos = 0; pos < bytes.size();) {
    char32_t codePoint = 0;
    size_t used = DecodeUtf8(bytes, pos, codePoint);
    if (used == 0) return false;
    multiByte = multiByte || used > 1;
    pos += used;
  }
  return multiByte;
}

std::string Cp437GlyphsToUtf8(std::string_view bytes) {
  std::string utf8;
  for (char byte : bytes) AppendUtf8(utf8, Cp437ToCodePoint(static_cast<uint8_t>(byte)));
  return utf8;
}

std::string Cp437LineToUtf8(std::string_view line) {
  std::string converted;
  for (char byte : line) {
    if (static_cast<uint8_t>(byte) < 128) {
      converted.push_back(byte);
    } else {
      AppendUtf8(converted, Cp437ToCodePoint(static_cast<uint8_t>(byte)));
    }
  }
  return converted;
}

std::string Utf8LineToCp437(std::string_view line) {
  if (!IsMultiByteUtf8(line)) return std::string(line);
  std::string converted;
  for (size_t pos = 0; pos < line.size();) {
    char32_t codePoint = 0;
    pos += DecodeUtf8(line, pos, codePoint);
    int byte = Cp437FromCodePoint(codePoint);
    converted.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return converted;
}

}  // namespace zuduzer
