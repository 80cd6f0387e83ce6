#include "platform/linux/alsa_messages.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/log.hpp"
#include "platform/shared_library.hpp"

namespace zuduzer {
namespace {

// ALSA's own declarations (alsa/error.h), so that its headers are not needed to build.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

// The handler may run on any thread (the panel's, the sound card's callback): the first message
// is written by the one call that counts it first, and read once firstReady says it is whole.
std::atomic<uint64_t> messages{0};
std::atomic<bool> firstReady{false};
char firstText[512];
// The panel's thread only.
uint64_t toldMessages = 0;
bool firstTold = false;

// NOLINTNEXTLINE(cert-dcl50-cpp): ALSA's handler is variadic by its own declaration
void OnAlsaMessage(const char* file, int line, const char* function, int, const char* format, ...) {
  if (messages.fetch_add(1) != 0) return;
  int used =
      std::snprintf(firstText, sizeof firstText, "ALSA: %s:%d %s: ", file != nullptr ? file : "?",
                    line, function != nullptr ? function : "?");
  if (used >= 0 && static_cast<size_t>(used) < sizeof firstText) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(firstText + used, sizeof firstText - used, format, arguments);
    va_end(arguments);
  }
  firstReady.store(true);
}

}  // namespace

void SendAlsaMessagesToLog() {
  static const bool installed = [] {
    AlsaSetErrorHandler setHandler = nullptr;
    std::string error;
    // Without ALSA there are none of its messages either.
    return LoadSharedLibrary(
               "libasound.so.2", "ALSA",
               [&](void* library, std::string& missing) {
                 BindCall(library, "snd_lib_error_set_handler", setHandler, missing);
               },
               error) &&
           setHandler(&OnAlsaMessage) == 0;
  }();
  (void)installed;
}

void TellAlsaMessages() {
  const uint64_t all = messages.load();
  if (all == toldMessages) return;
  std::string line;
  uint64_t others = all - toldMessages;
  if (!firstTold) {
    if (!firstReady.load()) return;  // still being written: told next time
    firstTold = true;
    line = firstText;
    --others;
    if (others > 0) line += " (and " + std::to_string(others) + " more ALSA messages)";
  } else {
    line = "ALSA: " + std::to_string(others) + (others == 1 ? " more message" : " more messages");
  }
  toldMessages = all;
  LogLine(line, LogPriority::Info);
}

}  // namespace zuduzer
