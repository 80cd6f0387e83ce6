#include "remote/mqtt/mosquitto_calls.hpp"

namespace zuduzer {

bool LoadMosquitto(std::string& error) {
  static const std::string failure = [] {
    std::string why = LoadSharedLibrary(
        "libmosquitto.so.1", "the broker library (the package libmosquitto1)",
        [](void* library, std::string& missing) { ZUDUZER_MOSQUITTO_CALLS(ZUDUZER_BIND_CALL) });
    if (why.empty()) mosquitto_lib_init();
    return why;
  }();
  error = failure;
  return failure.empty();
}

}  // namespace zuduzer
