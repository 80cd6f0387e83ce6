#include "platform/machine_name.hpp"

#include <unistd.h>

namespace zuduzer {

std::string MachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace zuduzer
