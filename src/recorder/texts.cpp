#include "recorder/texts.hpp"

#include <array>
#include <string_view>

#include "context.hpp"
#include "recorder/private/recorder.hpp"

namespace zuduzer {
namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A number below 10 gets the filler in front of its one digit.
std::string TwoDigits(int value, char filler) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(text.begin(), filler);
  return text;
}

// I/O result codes and their 16-character messages; a code in no range shows nothing.
struct DeviceErrorText {
  int first;
  int last;
  std::string_view message;
};

constexpr std::array<DeviceErrorText, 16> kDeviceErrorTexts = {{
    {1, 1, " < ** ERROR ** >"},
    {2, 2, " FILE NOT FOUND "},
    {3, 4, " < ** ERROR ** >"},
    {5, 5, " ACCESS DENIED! "},
    {6, 99, " < ** ERROR ** >"},
    {100, 100, " DISK READ ERROR"},
    {101, 101, "DISK WRITE ERROR"},
    {102, 106, "   FILE ERROR   "},
    {150, 150, " WRITE PROTECTED"},
    {151, 151, " < ** ERROR ** >"},
    {152, 152, "DEVICE NOT READY"},
    {153, 158, " **** ERROR *** "},
    {159, 159, "PRINTER NO PAPER"},
    {160, 160, " * WRITE ERROR *"},
    {161, 161, "** READ ERROR **"},
    {162, 162, " HARDWARE ERROR "},
}};

}  // namespace

std::string DateText(Context& ctx) {
  LocalDateTime now = ctx.platform.clock.LocalNow();
  std::string text(kDayNames[static_cast<size_t>(now.dayOfWeek)]);
  text += "., ";
  text += kMonthNames[static_cast<size_t>(now.month - 1)];
  text += ". " + TwoDigits(now.day, ' ') + ", " + std::to_string(now.year);
  return text;
}

std::string TimeText(Context& ctx) {
  LocalDateTime now = ctx.platform.clock.LocalNow();
  int hour = now.hour;
  const char* suffix = hour < 12 ? "am" : "pm";
  if (hour == 0) hour = 12;
  if (hour > 12) hour -= 12;
  return TwoDigits(hour, ' ') + ":" + TwoDigits(now.minute, '0') + " " + suffix;
}

std::string Spaces(int n) {
  return std::string(static_cast<size_t>(n < 0 ? 0 : n), ' ');
}

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  if (static_cast<int>(padded.size()) < width)
    padded.append(static_cast<size_t>(width) - padded.size(), ' ');
  return padded;
}

namespace {

struct IoCause {
  int code;
  std::string_view words;
};

constexpr std::array<IoCause, 11> kIoCauses = {{
    {io::kFileNotFound, "the file is missing"},
    {io::kPathNotFound, "the directory is missing"},
    {io::kTooManyOpenFiles, "too many open files"},
    {io::kAccessDenied, "access denied for this user"},
    {io::kDiskReadError, "read error"},
    {io::kDiskWriteError, "write error: the disk may be full"},
    {io::kWriteProtected, "the disk is read-only"},
    {io::kDeviceNotReady, "the device is not ready"},
    {io::kPrinterNoPaper, "out of paper"},
    {io::kDeviceWriteFault, "write fault"},
    {io::kHardwareFailure, "hardware failure"},
}};

}  // namespace

std::string IoResultCause(int code) {
  std::string result = "I/O result " + std::to_string(code);
  for (const IoCause& cause : kIoCauses) {
    if (cause.code == code) return std::string(cause.words) + " (" + result + ")";
  }
  return result;
}

void ShowDeviceError(Context& ctx, int16_t code) {
  ctx.console.TextColor(Blinking(Colour::White));
  ctx.console.TextBackground(Colour::Red);
  ctx.console.GotoXY(63, 23);
  for (const DeviceErrorText& entry : kDeviceErrorTexts) {
    if (code >= entry.first && code <= entry.last) ctx.console.Write(entry.message);
  }
}

}  // namespace zuduzer
