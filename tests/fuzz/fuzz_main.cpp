// The libFuzzer entry of one target, chosen when it is built (ZUDUZER_FUZZ_TARGET). A broken
// invariant is told on standard output (scripts/fuzz.sh silences the program's standard error)
// and ends the run like a crash, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/targets.hpp"

namespace {

const zuduzer::fuzz::Target& Chosen() {
  static const zuduzer::fuzz::Target* chosen = [] {
    for (const auto& target : zuduzer::fuzz::Targets()) {
      if (target.name == ZUDUZER_FUZZ_TARGET) return &target;
    }
    std::printf("no fuzz target %s\n", ZUDUZER_FUZZ_TARGET);
    std::abort();
  }();
  return *chosen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Chosen().run(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const zuduzer::fuzz::InvariantBroken& broken) {
    std::printf("invariant broken in %s: %s\n", ZUDUZER_FUZZ_TARGET, broken.what());
    std::fflush(stdout);
    std::abort();
  }
  return 0;
}
