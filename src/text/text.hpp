#pragma once

// The small text tools that every room shares: trimming, comparing words without regard to case
// and reading whole numbers. Plain ASCII throughout, whatever the locale.

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <system_error>

namespace zuduzer::text {

// What the trims take away; each reader trims what its own format calls blank.
// A space or any control character (every byte up to 32), as in the simulator file's lines.
constexpr bool IsSpaceOrControl(char ch) {
  return static_cast<unsigned char>(ch) <= ' ';
}
// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsAsciiSpace(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}
// Space and tab, the blanks around an HTTP header's value.
constexpr bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t';
}

template <typename Blank>
constexpr std::string_view TrimFront(std::string_view text, Blank isBlank) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return text;
}

template <typename Blank>
constexpr std::string_view TrimBack(std::string_view text, Blank isBlank) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

template <typename Blank>
constexpr std::string_view Trim(std::string_view text, Blank isBlank) {
  return TrimBack(TrimFront(text, isBlank), isBlank);
}

constexpr char LowerAscii(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = LowerAscii(ch);
  return lower;
}

// The command words and the menu's letter keys: a to z made A to Z, every other byte kept.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

// Whether a and b are the same letters, ignoring the case of A to Z.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The whole of text as a decimal number of type T: digits only, a leading '-' for a signed T;
// no '+', no blanks, not empty, and within T's range. value is left alone when it is not one.
template <std::integral T>
bool ParseWhole(std::string_view text, T& value) {
  T parsed{};
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || ec != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

// An outside text as the log may show it: at most `most` bytes of it (then "..."), each byte
// that is not printable ASCII as \xNN, so that no text received forges or floods a log line.
inline std::string Printable(std::string_view text, size_t most) {
  std::string shown;
  for (char ch : text.substr(0, most)) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += ch;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  if (text.size() > most) shown += "...";
  return shown;
}

}  // namespace zuduzer::text
