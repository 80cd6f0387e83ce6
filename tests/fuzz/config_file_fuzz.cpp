// libFuzzer target: the configuration file's reader on any bytes. It must end every input with
// either settings or an error that names the file, and never crash or hang. Link it with the
// system's TOML library as the program is: built from its headers alone, the library's debug
// assertions stop at bad keys that its released form reports as errors.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zuduzer::FileSettings settings;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!zuduzer::ParseConfigText(text, "fuzz.conf", settings, error) &&
      !error.starts_with("fuzz.conf:")) {
    std::abort();
  }
  return 0;
}
