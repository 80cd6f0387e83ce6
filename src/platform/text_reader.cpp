#include "platform/text_reader.hpp"

#include <algorithm>

namespace zuduzer {
namespace {

constexpr char kEndOfFile = '\x1A';

bool IsBlank(char ch) {
  return static_cast<unsigned char>(ch) <= 32;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The value of a run of characters above 32, kept to its low 16 bits; nothing when the run is
// not a number. `fits` tells whether the value as written has 16 bits at most (a signed decimal
// from -32768 to 32767, or a hexadecimal pattern up to $FFFF).
bool ParseNumber(std::string_view run, uint16_t& value, bool& fits) {
  bool negative = false;
  if (!run.empty() && (run.front() == '+' || run.front() == '-')) {
    negative = run.front() == '-';
    run.remove_prefix(1);
  }
  unsigned base = 10;
  if (!run.empty() && run.front() == '$') {
    base = 16;
    run.remove_prefix(1);
  }
  if (run.empty()) return false;
  uint32_t low = 0;    // arithmetic modulo 2^16 keeps the low 16 bits of any length of digits
  uint32_t whole = 0;  // the value as written, held at 0x10000 once it is larger
  for (char ch : run) {
    int digit = HexDigit(ch);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    low = (low * base + static_cast<uint32_t>(digit)) & 0xFFFF;
    whole = std::min<uint32_t>(whole * base + static_cast<uint32_t>(digit), 0x10000);
  }
  const uint32_t most = base == 16 ? 0xFFFF : negative ? 0x8000 : 0x7FFF;
  fits = whole <= most;
  value = static_cast<uint16_t>(negative ? (0x10000 - low) & 0xFFFF : low);
  return true;
}

}  // namespace

TextReader::TextReader(std::string_view bytes) : bytes_(bytes) {
  size_t eof = bytes_.find(kEndOfFile);
  if (eof != std::string::npos) bytes_.resize(eof);
}

std::string TextReader::ReadLine() {
  size_t end = bytes_.find_first_of("\r\n", pos_);
  if (end == std::string::npos) end = bytes_.size();
  std::string line = bytes_.substr(pos_, end - pos_);
  pos_ = end;
  SkipLineEnd();
  return line;
}

void TextReader::SkipLineEnd() {
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
}

int16_t TextReader::ReadNumber() {
  fits_ = true;
  if (failed_) return 0;
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) ++pos_;
  size_t start = pos_;
  while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_])) ++pos_;
  ended_ = start == pos_;
  if (ended_) return 0;
  uint16_t value = 0;
  if (!ParseNumber(std::string_view(bytes_).substr(start, pos_ - start), value, fits_)) {
    failed_ = true;
    badRun_ = bytes_.substr(start, pos_ - start);
    return 0;
  }
  ReadLine();  // the rest of the number's line
  return static_cast<int16_t>(value);
}

void AppendLine(std::string& text, std::string_view line) {
  text += line;
  text += "\r\n";
}

}  // namespace zuduzer
