#include "shell/printer_setup.hpp"

#include "context.hpp"

namespace zuduzer {

void RunPrinterSetup(Context& ctx) {
  ctx.flags.printerReady = 1;
}

}  // namespace zuduzer
