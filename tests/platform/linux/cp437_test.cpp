#include "platform/linux/cp437.hpp"

#include <gtest/gtest.h>

namespace zuduzer {
namespace {

TEST(Cp437, EveryCodeIsAPrintableGlyph) {
  for (int code = 0; code < 256; ++code) {
    char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(code));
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
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, TypedGlyphsComeBackAsTheirCodes) {
  for (int code = 1; code < 256; ++code) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());  // the euro sign is not in the code page
}

}  // namespace
}  // namespace zuduzer
