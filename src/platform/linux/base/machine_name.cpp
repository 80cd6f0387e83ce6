#include "platform/machine_name.hpp"

#include <unistd.h>

namespace zuduzer {

std::string MachineName(std::string_view otherwise) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::string(otherwise);
  return name;
}

}  // namespace zuduzer
