#include "remote/mqtt/mosquitto_calls.hpp"

namespace zuduzer {

bool LoadMosquitto(std::string& error) {
  static std::string failure;
  static const bool loaded = [] {
    if (!LoadSharedLibrary(
            "libmosquitto.so.1", "the broker library (the package libmosquitto1)",
            [](void* library, std::string& missing) { ZUDUZER_MOSQUITTO_CALLS(ZUDUZER_BIND_CALL) },
            failure)) {
      return false;
    }
    mosquitto_lib_init();
    return true;
  }();
  error = failure;
  return loaded;
}

}  // namespace zuduzer
