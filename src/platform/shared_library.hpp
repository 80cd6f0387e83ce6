// Libraries that only some runs need (the sound card's and joysticks' SDL2, the broker client's
// and the web mirror's libraries, and the TLS libraries that these bring) are opened when a run
// first uses them, not at start: a panel without a screen, a sound card or a network carries
// none of them. The calls a part makes are declared, in its namespace, as pointers with the
// library's own names, so that the code reads as the library's documentation has it:
//
//   #define ZUDUZER_FOO_CALLS(X) X(foo_open) X(foo_close)
//   ZUDUZER_FOO_CALLS(ZUDUZER_DECLARE_CALL)         // in a header, inside the namespace
//   ZUDUZER_FOO_CALLS(ZUDUZER_BIND_CALL)            // in LoadSharedLibrary's bind
//
// A call that is not in its list resolves to the library itself, which the program does not link:
// the build then fails with an undefined reference, and the call belongs in the list.
// Declared here so that the machine and the remote parts share it; the machine implements it
// (platform/linux/base/shared_library.cpp), and the portable program has no use for it.
#pragma once

#include <functional>
#include <string>

namespace zuduzer {

// Opens soname for the rest of the run and binds its calls with bind(library, missing), which
// names in missing each call it cannot find. False when the library cannot be used, with error:
// what (the library and its package) and the loader's reason. Each library's loader keeps the
// answer of its first call for the run.
bool LoadSharedLibrary(const char* soname, const std::string& what,
                       const std::function<void(void*, std::string&)>& bind, std::string& error);
void* FindSymbol(void* library, const char* name);
// The symbol name in the program and the libraries that it links (a test that links a library
// itself), or null; it opens no file.
void* GlobalSymbol(const char* name);

template <class Call>
void BindCall(void* library, const char* name, Call& call, std::string& missing) {
  call = reinterpret_cast<Call>(FindSymbol(library, name));
  if (call == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
}

}  // namespace zuduzer

// NOLINTBEGIN(bugprone-macro-parentheses): name is an identifier
#define ZUDUZER_DECLARE_CALL(name) inline decltype(&::name) name = nullptr;
#define ZUDUZER_BIND_CALL(name) ::zuduzer::BindCall(library, #name, name, missing);
// NOLINTEND(bugprone-macro-parentheses)
