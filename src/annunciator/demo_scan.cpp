#include "annunciator/demo_scan.hpp"

#include "context.hpp"

namespace zuduzer {

void RunDemoScan(Context&) {}
void ToggleDemoContacts(Context&) {}

}  // namespace zuduzer
