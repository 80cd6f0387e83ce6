#include "platform/text_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zuduzer {
namespace {

TEST(TextReader, Numbers) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int16_t> values;
  } cases[] = {
      {"empty file", "", {0, 0, 0}},
      {"plain lines", "1\r\n2\r\n0\r\n-7\r\n", {1, 2, 0, -7, 0}},
      {"blanks and empty lines before, rest of line after",
       " \t\r\n\r\n  12 34\r\n\x01+5 xyz is not read\r\n",
       {12, 5, 0}},
      {"hexadecimal", "$1F\r\n$ff\r\n-$10\r\n", {31, 255, -16}},
      {"low 16 bits", "40000\r\n65537\r\n$FFFF\r\n-32768\r\n", {-25536, 1, -1, -32768}},
      {"a bad run and every later value read 0", "3\r\nx2\r\n4\r\n5\r\n", {3, 0, 0, 0}},
      {"a sign or $ alone is bad", "-\r\n1\r\n", {0, 0}},
      {"a bad hexadecimal run", "$10\r\n$G\r\n1\r\n", {16, 0, 0}},
      {"Ctrl-Z ends the file",
       "4\r\n\x1A"
       "5\r\n",
       {4, 0}},
      {"Ctrl-Z right after a number",
       "4\x1A"
       "5",
       {4, 0}},
      {"bare LF line ends", "5\n6\n\n7", {5, 6, 7, 0}},
  };
  for (const Case& c : cases) {
    TextReader reader(c.bytes);
    std::vector<int16_t> got;
    for (size_t i = 0; i < c.values.size(); ++i) got.push_back(reader.ReadNumber());
    EXPECT_EQ(got, c.values) << c.what;
  }
}

TEST(TextReader, Lines) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {"", ""}},
      {"CR LF", "abc\r\ndef\r\n", {"abc", "def", ""}},
      {"a long line comes whole",
       "1234567890123456789012345\r\nnext\r\n",
       {"1234567890123456789012345", "next"}},
      {"bare LF", "a\nb\n\nc", {"a", "b", "", "c", ""}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"Ctrl-Z ends the file", "a\r\nb\x1A\r\nc\r\n", {"a", "b", ""}},
      {"spaces and tabs are kept", "  a\tb  \r\n", {"  a\tb  "}},
  };
  for (const Case& c : cases) {
    TextReader reader(c.bytes);
    std::vector<std::string> got;
    for (size_t i = 0; i < c.lines.size(); ++i) got.push_back(reader.ReadLine());
    EXPECT_EQ(got, c.lines) << c.what;
    EXPECT_TRUE(reader.AtEnd()) << c.what;
  }
}

TEST(TextReader, WrittenLinesEndWithCrLfAndReadBack) {
  std::string text;
  for (const char* line : {"7", "", "-2"}) AppendLine(text, line);
  EXPECT_EQ(text, "7\r\n\r\n-2\r\n");
  TextReader reader(text);
  EXPECT_EQ(reader.ReadNumber(), 7);
  EXPECT_EQ(reader.ReadNumber(), -2);
}

}  // namespace
}  // namespace zuduzer
