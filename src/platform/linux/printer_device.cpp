#include "platform/linux/printer_device.hpp"

#include "platform/files.hpp"

namespace zuduzer {
namespace {

class MissingPrinter : public Printer {
 public:
  int WriteLine(std::string_view) override { return io::kDeviceNotReady; }
};

}  // namespace

std::unique_ptr<Printer> OpenPrinter(const std::string&) { return std::make_unique<MissingPrinter>(); }

}  // namespace zuduzer
