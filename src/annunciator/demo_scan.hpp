// The demo loop: the digit keys 1 to 8 stand in for the eight contacts.
#pragma once

namespace zuduzer {

struct Context;

void RunDemoScan(Context& ctx);

}  // namespace zuduzer
