#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace zuduzer {

bool LoadSharedLibrary(const char* soname, const std::string& what,
                       const std::function<void(void*, std::string&)>& bind, std::string& error) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = what + " cannot be loaded" + (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  std::string missing;
  bind(library, missing);
  if (missing.empty()) return true;
  error = what + " cannot be used: " + soname + " lacks " + missing;
  return false;
}

void* GlobalSymbol(const char* name) {
  return dlsym(RTLD_DEFAULT, name);
}

void* FindSymbol(void* library, const char* name) {
  return dlsym(library, name);
}

}  // namespace zuduzer
