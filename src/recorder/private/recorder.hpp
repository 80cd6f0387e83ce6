// The recorder's own parts, shared between its files and reached by its tests; the other
// subsystems use the public headers beside this folder.
#pragma once

#include <cstdint>

namespace zuduzer {

struct Context;

// Writes the 16-character message of an I/O result code at (63, 23), blinking white on red.
void ShowDeviceError(Context& ctx, int16_t code);

}  // namespace zuduzer
