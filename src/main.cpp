#include "platform/linux/linux_main.hpp"

int main(int argc, char** argv) {
  return zuduzer::RunOnLinux(argc, argv);
}
