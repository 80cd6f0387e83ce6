#include "platform/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zuduzer {
namespace {

std::vector<int> Decode(std::string_view bytes, bool timeout = false) {
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.Feed(bytes);
  if (timeout) decoder.Timeout();
  std::vector<int> codes;
  while (!keys.Empty()) codes.push_back(keys.Pop());
  return codes;
}

TEST(KeyDecoder, BytesToKeyCodes) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::vector<int> codes;
  } cases[] = {
      {"letters", "aZ5", {'a', 'Z', '5'}},
      {"Ctrl-C", "\x03", {3}},
      {"Enter", "\r", {13}},
      {"LF alone is Enter, after CR nothing", "\n\r\n", {13, 13}},
      {"Backspace both ways", "\x7f\x08", {8, 8}},
      {"UTF-8 e acute", "\xc3\xa9", {130}},
      {"UTF-8 box corner", "\xe2\x95\x94", {201}},
      {"not in the code page", "\xe2\x82\xac", {}},
      {"broken UTF-8",
       "\xc3"
       "a",
       {'a'}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"application arrows", "\x1bOA\x1bOD", {0, 72, 0, 75}},
      {"Home End", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1 F4", "\x1bOP\x1bOS", {0, 59, 0, 62}},
      {"F5 F10", "\x1b[15~\x1b[21~", {0, 63, 0, 68}},
      {"Linux console F1", "\x1b[[A", {0, 59}},
      {"modifiers ignored", "\x1b[1;5A", {0, 72}},
      {"modified F3", "\x1b[1;2R", {0, 61}},
      {"a cursor position report is no key", "\x1b[2;12Rx", {'x'}},
      {"unknown sequence dropped", "\x1b[200~x", {'x'}},
      {"Alt-letter", "\x1bq", {27, 'q'}},
      {"two ESC", "\x1b\x1b[A", {27, 0, 72}},
      // A number too long for any key names none, however it would wrap.
      {"long numbers", "\x1b[9999999999~\x1b[4294967299~\x1b[4294967307~x", {'x'}},
      // The UTF-8 rules of the text files: no overlong forms or surrogates.
      {"overlong C cedilla, surrogate", "\xe0\x83\x87\xed\xa0\x80x", {'x'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, CursorPositionReportsAreTakenOnce) {
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.Feed("\x1b[1;3R\x1b[2;");
  EXPECT_FALSE(decoder.TakeCursorReport()) << "row 1 is a modified F3";
  decoder.Feed("11R");
  auto report = decoder.TakeCursorReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->column, 11);
  EXPECT_EQ(report->row, 2);
  EXPECT_FALSE(decoder.TakeCursorReport());
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.Feed("\x1b");
  EXPECT_TRUE(keys.Empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Timeout();
  ASSERT_FALSE(keys.Empty());
  EXPECT_EQ(keys.Pop(), 27);
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.Feed("\x1b[");
  decoder.Feed("1");
  decoder.Feed("5~\xe2\x96");
  decoder.Feed("\x88");
  std::vector<int> codes;
  while (!keys.Empty()) codes.push_back(keys.Pop());
  EXPECT_EQ(codes, (std::vector<int>{0, 63, 219}));
}

TEST(KeyDecoder, IncompleteSequenceIsDroppedAtTheTimeout) {
  EXPECT_EQ(Decode("\x1b[1", true), std::vector<int>{});
}

TEST(KeyDecoder, WhatMayBeginAnAwaitedCursorReportIsGivenLongerForItsRest) {
  constexpr int kShort = KeyDecoder::kEscapeTimeoutMs;
  constexpr int kLong = KeyDecoder::kReportRestTimeoutMs;
  const struct {
    std::string_view pending;
    bool awaited;
    int timeoutMs;
  } cases[] = {
      {"\x1b", true, kLong},    {"\x1b[", true, kLong},      {"\x1b[2;1", true, kLong},
      {"\x1b", false, kShort},  {"\x1b[2;1", false, kShort}, {"\x1bO", true, kShort},
      {"\x1b[[", true, kShort}, {"\xe2\x95", true, kShort},
  };
  for (const auto& c : cases) {
    KeyBuffer keys;
    KeyDecoder decoder(keys);
    decoder.AwaitCursorReport(c.awaited);
    decoder.Feed(c.pending);
    EXPECT_EQ(decoder.TimeoutMs(), c.timeoutMs) << c.pending.size() << " bytes, " << c.awaited;
  }
  // The rest, however late: a report, and no key.
  KeyBuffer keys;
  KeyDecoder decoder(keys);
  decoder.AwaitCursorReport(true);
  decoder.Feed("\x1b");
  decoder.Feed("[2;12R");
  ASSERT_TRUE(decoder.TakeCursorReport().has_value());
  EXPECT_TRUE(keys.Empty());
}

}  // namespace
}  // namespace zuduzer
