// A suite whose tests start threads says so beside its tests, at namespace scope and at the
// start of a line:
//   ZUDUZER_THREADED_SUITE(SuiteName);
// ctest then labels its tests `threaded`, and the tsan preset builds the files so marked and
// runs every test so labelled under ThreadSanitizer. So that none is forgotten, in a build without
// sanitizers a test that starts a thread fails unless its suite is marked (the end-to-end suites
// aside: their threads only drive the real binary, which runs in a process of its own).
#pragma once

#include <string_view>

namespace zuduzer::test {

bool MarkThreadedSuite(const char* suite);
// True for a marked suite, also as GoogleTest names it with its instance or type:
// "Instance/Suite", "Suite/0".
bool IsThreadedSuite(std::string_view testSuiteName);

}  // namespace zuduzer::test

#define ZUDUZER_THREADED_SUITE(suite)                         \
  [[maybe_unused]] static const bool zuduzerThreaded##suite = \
      ::zuduzer::test::MarkThreadedSuite(#suite)
