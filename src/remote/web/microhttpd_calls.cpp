#include "remote/web/microhttpd_calls.hpp"

namespace zuduzer {

bool LoadMicrohttpd(std::string& error) {
  static const std::string failure = LoadSharedLibrary(
      "libmicrohttpd.so.12", "the HTTP library (the package libmicrohttpd12)",
      [](void* library, std::string& missing) { ZUDUZER_MICROHTTPD_CALLS(ZUDUZER_BIND_CALL) });
  error = failure;
  return failure.empty();
}

}  // namespace zuduzer
