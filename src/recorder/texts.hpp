// Date and time texts and the text helpers, shared by the event recorder, the panel and the
// menus.
#pragma once

#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

std::string DateText(Context& ctx);  // "Mon., Jan. 15, 1990"
std::string TimeText(Context& ctx);  // " 9:05 am"
std::string Spaces(int n);
std::string PadRight(std::string_view text, int width);
// The cause of a failed file or device operation in words for the log, by its I/O result code:
// "access denied for this user (I/O result 5)".
std::string IoResultCause(int code);

}  // namespace zuduzer
