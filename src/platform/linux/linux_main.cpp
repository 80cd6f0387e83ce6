#include "platform/linux/linux_main.hpp"

#include <cstdio>

namespace zuduzer {

int RunOnLinux(int, char**) {
  std::fprintf(stderr, "zuduzer: the terminal front end is not built yet\n");
  return 2;
}

}  // namespace zuduzer
