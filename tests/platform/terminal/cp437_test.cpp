#include "platform/terminal/cp437.hpp"

#include <gtest/gtest.h>

namespace zuduzer {
namespace {

TEST(Cp437, EveryCodeIsAPrintableGlyph) {
  for (int code = 0; code < 256; ++code) {
    char32_t ch = Cp437ToCodePoint(static_cast<uint8_t>(code));
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) << "code " << code << " is a control";
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  } cases[] = {{0, U' '},        {1, U'\u263A'},   {10, U'\u25D9'},  {27, U'\u2190'},
               {65, U'A'},       {127, U'\u2302'}, {130, U'\u00E9'}, {176, U'\u2591'},
               {186, U'\u2551'}, {201, U'\u2554'}, {219, U'\u2588'}, {225, U'\u00DF'},
               {254, U'\u25A0'}, {255, U'\u00A0'}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToCodePoint(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, TypedGlyphsComeBackAsTheirCodes) {
  // The pictures of the control codes are not offered: typing one must never yield a control.
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    EXPECT_EQ(Cp437FromCodePoint(Cp437ToCodePoint(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(Cp437FromCodePoint(U'\u263A'), -1);
  EXPECT_EQ(Cp437FromCodePoint(U'\u2302'), -1);
  EXPECT_EQ(Cp437FromCodePoint(U'\u20AC'), -1);  // the euro sign is not in the code page
}

TEST(Cp437, Utf8RoundTrip) {
  std::string out;
  for (char32_t ch : {U'A', U'\u00FC', U'\u2591', U'\U0001F600'}) AppendUtf8(out, ch);
  EXPECT_EQ(out, "A\xC3\xBC\xE2\x96\x91\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8LineToCp437("K\xC3\xBC"
                            "che"),
            "K\x81"
            "che");
  std::string everyByte;
  for (int code = 1; code < 256; ++code) {
    if (code != '\r' && code != '\n') everyByte.push_back(static_cast<char>(code));
  }
  EXPECT_EQ(Utf8LineToCp437(Cp437LineToUtf8(everyByte)), everyByte);
}

}  // namespace
}  // namespace zuduzer
