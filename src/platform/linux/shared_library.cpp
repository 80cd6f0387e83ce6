#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace zuduzer {

std::string LoadSharedLibrary(const char* soname, const std::string& what,
                              const std::function<void(void*, std::string&)>& bind) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return what + " cannot be loaded" + (why != nullptr ? std::string(": ") + why : std::string());
  }
  std::string missing;
  bind(library, missing);
  if (missing.empty()) return {};
  return what + " cannot be used: " + soname + " lacks " + missing;
}

void* GlobalSymbol(const char* name) {
  return dlsym(RTLD_DEFAULT, name);
}

void* FindSymbol(void* library, const char* name) {
  return dlsym(library, name);
}

}  // namespace zuduzer
