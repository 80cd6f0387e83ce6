// The fuzz targets: one for every reader of bytes from outside the program. Each drives the
// program's own reading code on the fake platform (its files in a fresh directory, its keyboard)
// and checks what must hold for any input, not only that nothing crashes. libFuzzer runs them
// (fuzz_main.cpp, scripts/fuzz.sh); the test suite replays every input of tests/fuzz/corpus/.
#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

namespace zuduzer::fuzz {

// What a target throws when an invariant does not hold.
struct InvariantBroken : std::logic_error {
  using std::logic_error::logic_error;
};

struct Target {
  std::string_view name;  // also the folder of its inputs in tests/fuzz/corpus/
  void (*run)(std::string_view bytes);
};

std::span<const Target> Targets();

}  // namespace zuduzer::fuzz
