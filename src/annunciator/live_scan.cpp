#include "annunciator/live_scan.hpp"

#include "context.hpp"

namespace zuduzer {

void RunLiveScan(Context& ctx) { ctx.flags.stopRequested = 1; }

AxisCounts ReadGamePort(Context&) { return {-1, -1, -1, -1}; }

}  // namespace zuduzer
