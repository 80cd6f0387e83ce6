// portcal, the calibration tool beside the panel: it measures the four combinations of the two
// contacts on each game-port input, checks their order, and writes the twelve thresholds of
// IOSET.DAT midway between the readings.
#pragma once

namespace zuduzer {

struct Context;

// The interactive tool on the program's console; the exit code.
int RunPortcal(Context& ctx);

}  // namespace zuduzer
