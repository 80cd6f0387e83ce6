// The printer LPT1 on this machine: a line-printer device or a plain file.
#pragma once

#include <memory>
#include <string>

#include "platform/printer.hpp"

namespace zuduzer {

// path: the --printer option; empty picks the first of /dev/usb/lp0 and /dev/lp0 that exists.
std::unique_ptr<Printer> OpenPrinter(const std::string& path);

}  // namespace zuduzer
