// Libraries opened at run time: a missing library or call is refused with its reason, a present
// one binds its calls.
#include "platform/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace zuduzer {
namespace {

TEST(SharedLibrary, BindsTheCallsOfALibraryAndNamesWhatIsMissing) {
  // The type is taken from strlen itself, so the pointer bound at run time has the right
  // signature.
  decltype(&::strlen) length = nullptr;
  std::string error;
  EXPECT_TRUE(LoadSharedLibrary(
      "libc.so.6", "the C library",
      [&](void* library, std::string& missing) { BindCall(library, "strlen", length, missing); },
      error))
      << error;
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4U);

  // Binding goes on after the first missing call, so that the error can name both at once.
  EXPECT_FALSE(LoadSharedLibrary(
      "libc.so.6", "the C library",
      [&](void* library, std::string& missing) {
        BindCall(library, "no_such_call", length, missing);
        BindCall(library, "nor_this_one", length, missing);
      },
      error));
  EXPECT_EQ(error, "the C library cannot be used: libc.so.6 lacks no_such_call, nor_this_one");

  // There is nothing to bind when the library cannot be opened, so the binder is empty. Only the
  // start of the error is compared, which leaves open what follows it.
  EXPECT_FALSE(LoadSharedLibrary(
      "libzuduzer-missing.so.0", "a missing library (the package x)", [](void*, std::string&) {},
      error));
  EXPECT_TRUE(
      error.starts_with("a missing library (the package x) cannot be loaded: "
                        "libzuduzer-missing.so.0: cannot open shared object file"))
      << error;
  EXPECT_EQ(GlobalSymbol("no_such_call"), nullptr);
  EXPECT_NE(GlobalSymbol("strlen"), nullptr);
}

}  // namespace
}  // namespace zuduzer
