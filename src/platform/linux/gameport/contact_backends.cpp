#include "platform/linux/gameport/contact_backends.hpp"

#include "platform/linux/gameport/button_contacts.hpp"
#include "platform/linux/gameport/gpio_contacts.hpp"
#include "platform/linux/gameport/gpio_device.hpp"
#include "platform/linux/state_log.hpp"
#include "text/text.hpp"

namespace zuduzer {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

enum class Backend : uint8_t { Buttons, Gpio };

// The settings that take one of a few words.
struct WordSetting {
  Backend backend;
  std::string_view item;
  void (*apply)(ContactSettings&);
};
const WordSetting kWordSettings[] = {
    {Backend::Buttons, "closed=pressed",
     [](ContactSettings& s) { s.buttons.pressedIsClosed = true; }},
    {Backend::Buttons, "closed=released",
     [](ContactSettings& s) { s.buttons.pressedIsClosed = false; }},
    {Backend::Gpio, "closed=low", [](ContactSettings& s) { s.gpio.closedIsLow = true; }},
    {Backend::Gpio, "closed=high", [](ContactSettings& s) { s.gpio.closedIsLow = false; }},
    {Backend::Gpio, "bias=pull-up", [](ContactSettings& s) { s.gpio.bias = GpioBias::PullUp; }},
    {Backend::Gpio, "bias=pull-down", [](ContactSettings& s) { s.gpio.bias = GpioBias::PullDown; }},
    {Backend::Gpio, "bias=off", [](ContactSettings& s) { s.gpio.bias = GpioBias::Off; }},
};

// "key=value,key=value"
bool ParseSettings(std::string_view list, Backend backend, ContactSettings& settings,
                   std::string& error) {
  for (std::string_view item : Split(list, ',')) {
    const WordSetting* word = nullptr;
    for (const WordSetting& setting : kWordSettings) {
      if (setting.backend == backend && setting.item == item) word = &setting;
    }
    uint32_t ms = 0;
    if (word != nullptr) {
      word->apply(settings);
    } else if (backend == Backend::Gpio && item.starts_with("debounce=") &&
               text::ParseWhole(item.substr(9), ms) && ms <= kMaxDebounceMs) {
      settings.gpio.debounceMs = ms;
    } else {
      error = "'" + std::string(item) + "' is not a setting; use " +
              (backend == Backend::Buttons
                   ? std::string("closed=pressed or closed=released")
                   : "closed=low|high, bias=pull-up|pull-down|off or debounce=MS (0 to " +
                         std::to_string(kMaxDebounceMs) + ")");
      return false;
    }
  }
  return true;
}

// buttons[:N][:SETTINGS]
bool ParseButtons(const std::vector<std::string_view>& fields, ContactSettings& settings,
                  std::string& error) {
  size_t next = 1;
  // A field of digits alone is the joystick's number, however many there are.
  if (next < fields.size() && !fields[next].empty() &&
      fields[next].find_first_not_of("0123456789") == std::string_view::npos) {
    uint32_t index = 0;
    if (!text::ParseWhole(fields[next], index) || index > 255) {
      error = "the joystick number must be 0 to 255";
      return false;
    }
    settings.buttons.joystick = static_cast<int>(index);
    ++next;
  }
  if (next < fields.size() && !ParseSettings(fields[next++], Backend::Buttons, settings, error)) {
    return false;
  }
  if (next < fields.size()) {
    error = "use buttons, buttons:N or buttons:N:SETTINGS";
    return false;
  }
  return true;
}

// gpio[:CHIP[:L1,...,L8[:SETTINGS]]]
bool ParseGpio(const std::vector<std::string_view>& fields, ContactSettings& settings,
               std::string& error) {
  if (fields.size() > 4) {
    error = "use gpio:CHIP:L1,...,L8 or gpio:CHIP:L1,...,L8:SETTINGS";
    return false;
  }
  if (fields.size() > 1) {
    if (fields[1].empty()) {
      error = "the GPIO chip is missing: gpio:CHIP:L1,...,L8";
      return false;
    }
    settings.gpio.chip = fields[1];
  }
  if (fields.size() > 2) {
    settings.gpio.lines.clear();
    for (std::string_view line : Split(fields[2], ',')) {
      if (line.empty()) {
        error = "a line is missing from '" + std::string(fields[2]) + "'";
        return false;
      }
      settings.gpio.lines.emplace_back(line);
    }
  }
  return fields.size() < 4 || ParseSettings(fields[3], Backend::Gpio, settings, error);
}

}  // namespace

bool ParseContactChoice(std::string_view choice, ContactSettings& settings, std::string& error) {
  std::vector<std::string_view> fields = Split(choice, ':');
  if (fields[0] == "buttons") return ParseButtons(fields, settings, error);
  if (fields[0] == "gpio") return ParseGpio(fields, settings, error);
  error = "not a contact backend";
  return false;
}

GamePortKind ButtonsGamePortKind() {
  return {.word = "buttons",
          .rest = GamePortKind::Rest::Optional,
          .usage = "buttons[:N]",
          .help =
              "'buttons[:N][:closed=pressed|released]': the first eight\n"
              "buttons of joystick N (default 0; pressed is closed), two\n"
              "contacts to an input as in WIRING.md\n",
          .make = [](std::string_view value, Clock& clock,
                     std::string& why) -> std::unique_ptr<GamePortBackend> {
            ContactSettings settings;
            if (!ParseContactChoice(value, settings, why)) return nullptr;
            return MakeButtonGamePort(settings.buttons, clock, LogAt(LogPriority::Warning), why);
          }};
}

GamePortKind GpioGamePortKind() {
  return {.word = "gpio",
          .rest = GamePortKind::Rest::Optional,
          .usage = "gpio:CHIP:L1,...,L8",
          .help =
              "'gpio:CHIP:L1,...,L8[:SETTING,...]': eight lines of a GPIO\n"
              "chip (/dev/gpiochipN, N or its label) by number or name, two\n"
              "to an input as in WIRING.md; SETTING: closed=low|high (low),\n"
              "debounce=MS (20; 0 to 1000), bias=pull-up|pull-down|off\n"
              "(pull-up)\n",
          .make = [](std::string_view value, Clock& clock,
                     std::string& why) -> std::unique_ptr<GamePortBackend> {
            ContactSettings settings;
            if (!ParseContactChoice(value, settings, why)) return nullptr;
            return MakeGpioGamePort(std::make_unique<KernelGpio>(), settings.gpio, clock,
                                    LogAt(LogPriority::Warning), why);
          }};
}

}  // namespace zuduzer
