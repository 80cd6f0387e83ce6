#include "platform/linux/sdl_calls.hpp"

namespace zuduzer {
namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

}  // namespace

bool LoadSdl(std::string& error) {
  static std::string failure;
  static const bool loaded = LoadSharedLibrary(
      kSdlLibrary, "SDL2 (the package libsdl2-2.0-0)",
      [](void* library, std::string& missing) { ZUDUZER_SDL_CALLS(ZUDUZER_BIND_CALL) }, failure);
  error = failure;
  return loaded;
}

bool SdlLoaded() {
  // Opened here, or linked by the program that this code runs in (a test).
  return SDL_InitSubSystem != nullptr || GlobalSymbol("SDL_InitSubSystem") != nullptr;
}

}  // namespace zuduzer
