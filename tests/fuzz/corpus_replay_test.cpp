// Every input of the fuzz corpus, run through its target as a regression test: the seeds and
// each fault the fuzzer has found (scripts/fuzz.sh adds those). No libFuzzer is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/targets.hpp"

namespace zuduzer::fuzz {
namespace {

const std::filesystem::path kCorpus =
    std::filesystem::path(ZUDUZER_SOURCE_DIR) / "tests/fuzz/corpus";

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const Target& target : Targets()) names.emplace_back(target.name);
  return names;
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryInputKeepsTheInvariants) {
  const Target& target = *std::find_if(Targets().begin(), Targets().end(),
                                       [&](const Target& t) { return t.name == GetParam(); });
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / GetParam())) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  EXPECT_FALSE(inputs.empty()) << "no seed inputs for " << GetParam();
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    try {
      target.run(bytes.str());
    } catch (const std::exception& e) {
      ADD_FAILURE() << input.filename() << ": " << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

TEST(FuzzCorpusFolders, EachBelongsToATarget) {
  std::vector<std::string> names = TargetNames();
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    EXPECT_NE(std::find(names.begin(), names.end(), entry.path().filename().string()), names.end())
        << entry.path();
  }
}

}  // namespace
}  // namespace zuduzer::fuzz
