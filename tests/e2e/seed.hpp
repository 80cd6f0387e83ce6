// The seed of a random test: the one in the environment variable when it is set, so that a
// failed run can be repeated, else a new one. It is printed at once (a test that hangs until
// its time-out still shows it) and named in each failure through Note().
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace zuduzer::e2e {

class TestSeed {
 public:
  explicit TestSeed(const char* variable) : variable_(variable) {
    const char* text = std::getenv(variable);
    value_ = text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10))
                             : std::random_device{}();
    std::printf("%s\n", Note().c_str());
    std::fflush(stdout);
  }
  uint32_t value() const { return value_; }
  // "seed N (VARIABLE=N repeats the run)"
  std::string Note() const {
    const std::string seed = std::to_string(value_);
    return "seed " + seed + " (" + variable_ + "=" + seed + " repeats the run)";
  }

 private:
  const char* variable_;
  uint32_t value_;
};

}  // namespace zuduzer::e2e
