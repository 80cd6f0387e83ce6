// Date, time and device-error texts, shared by the event recorder and the panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

std::string DateText(Context& ctx);  // "Mon., Jan. 15, 1990"
std::string TimeText(Context& ctx);  // " 9:05 am"
std::string UpperCase(std::string_view text);
std::string Spaces(int n);
std::string PadRight(std::string_view text, int width);
// Writes the 16-character message of an I/O result code at (63, 23), blinking white on red.
void ShowDeviceError(Context& ctx, int16_t code);

}  // namespace zuduzer
