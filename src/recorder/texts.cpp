#include "recorder/texts.hpp"

#include "context.hpp"

namespace zuduzer {

std::string DateText(Context&) { return {}; }
std::string TimeText(Context&) { return {}; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

std::string Spaces(int n) { return std::string(static_cast<size_t>(n < 0 ? 0 : n), ' '); }

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  if (static_cast<int>(padded.size()) < width) padded.append(static_cast<size_t>(width) - padded.size(), ' ');
  return padded;
}

void ShowDeviceError(Context&, int16_t) {}

}  // namespace zuduzer
