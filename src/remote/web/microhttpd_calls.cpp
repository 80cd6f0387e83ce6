/*
 * Opens the HTTP library on the first call and answers later calls with the same result and error
 * text.
 */
#include "remote/web/microhttpd_calls.hpp"

namespace zuduzer {

bool LoadMicrohttpd(std::string& error) {
  // Comes before loaded, whose initialiser fills it.
  static std::string failure;
  static const bool loaded = LoadSharedLibrary(
      "libmicrohttpd.so.12", "the HTTP library (the package libmicrohttpd12)",
      [](void* library, std::string& missing) { ZUDUZER_MICROHTTPD_CALLS(ZUDUZER_BIND_CALL) },
      failure);
  error = failure;
  return loaded;
}

}  // namespace zuduzer
