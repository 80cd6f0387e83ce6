// SDL2, for the sound card and the joysticks, opened when one of them is first used (see
// platform/shared_library.hpp). Only the files that drive SDL include this; the rest of the
// program, and the tests that drive SDL themselves, call the library directly.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/shared_library.hpp"

// clang-format off
#define ZUDUZER_SDL_CALLS(X)                                                                  \
  X(SDL_GetError) X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)                   \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)                      \
  X(SDL_JoystickEventState) X(SDL_NumJoysticks) X(SDL_JoystickUpdate) X(SDL_JoystickOpen)    \
  X(SDL_JoystickClose) X(SDL_JoystickGetAttached) X(SDL_JoystickName) X(SDL_JoystickPath)    \
  X(SDL_JoystickNumAxes) X(SDL_JoystickNumButtons) X(SDL_JoystickGetAxis)                     \
  X(SDL_JoystickGetButton)
// clang-format on

namespace zuduzer {

// NOLINTBEGIN(readability-identifier-naming): the library's own names
ZUDUZER_SDL_CALLS(ZUDUZER_DECLARE_CALL)
// NOLINTEND(readability-identifier-naming)

// Opens SDL2 the first time; false with error ("SDL2 (the package libsdl2-2.0-0) cannot be
// loaded: ...") when it is not installed.
bool LoadSdl(std::string& error);
// Whether SDL2 is in this process already, so that using it costs nothing more.
bool SdlLoaded();

}  // namespace zuduzer
