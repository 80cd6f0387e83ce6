// The test binary's entry: GoogleTest's, with the threaded suites of threaded.hpp.
// `--threaded-suites` lists the marked suites as GoogleTest names them (ctest labels their tests
// `threaded`); and
// in a build without sanitizers, which can see every thread the process starts, a test of
// another suite that starts one fails.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "threaded.hpp"

namespace zuduzer::test {
namespace {

std::vector<std::string>& MarkedSuites() {
  static std::vector<std::string> suites;
  return suites;
}

std::atomic<long> gThreadsStarted{0};

bool IsEndToEnd(std::string_view suite) {
  return suite.ends_with("E2E");
}

// Each test of an unmarked suite that started a thread, told at its end.
class ThreadWatch : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { before_ = gThreadsStarted.load(); }
  void OnTestEnd(const testing::TestInfo& test) override {
    if (gThreadsStarted.load() == before_ || IsThreadedSuite(test.test_suite_name()) ||
        IsEndToEnd(test.test_suite_name()))
      return;
    std::printf(
        "%s.%s starts threads: mark its suite with ZUDUZER_THREADED_SUITE "
        "(tests/threaded.hpp), so that ThreadSanitizer runs it\n",
        test.test_suite_name(), test.name());
    unmarked_ = true;
  }
  bool unmarked() const { return unmarked_; }

 private:
  long before_ = 0;
  bool unmarked_ = false;
};

void ListThreadedSuites() {
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const char* suite = all.GetTestSuite(s)->name();
    if (IsThreadedSuite(suite)) std::printf("%s\n", suite);
  }
}

}  // namespace

bool MarkThreadedSuite(const char* suite) {
  MarkedSuites().emplace_back(suite);
  return true;
}

bool IsThreadedSuite(std::string_view testSuiteName) {
  for (size_t start = 0; start <= testSuiteName.size();) {
    size_t end = std::min(testSuiteName.find('/', start), testSuiteName.size());
    if (std::ranges::find(MarkedSuites(), testSuiteName.substr(start, end - start)) !=
        MarkedSuites().end())
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace zuduzer::test

// The sanitizers start threads through a pthread_create of their own, and ThreadSanitizer runs
// only the marked suites anyway: the count is kept in the plain builds.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kThreadsCounted = true;
// Defined in the executable, it comes before the C library's for every caller, libraries
// opened at run time included.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  zuduzer::test::gThreadsStarted.fetch_add(1);
  return create(thread, attributes, start, argument);
}
#else
constexpr bool kThreadsCounted = false;
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc == 2 && std::string_view(argv[1]) == "--threaded-suites") {
    zuduzer::test::ListThreadedSuites();
    return 0;
  }
  zuduzer::test::ThreadWatch* watch = nullptr;
  if (kThreadsCounted) {
    watch = new zuduzer::test::ThreadWatch;  // the listeners own it
    testing::UnitTest::GetInstance()->listeners().Append(watch);
  }
  const int status = RUN_ALL_TESTS();
  return status != 0 || (watch != nullptr && watch->unmarked()) ? 1 : 0;
}
