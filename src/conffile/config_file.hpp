// The configuration file's reader: TOML text read into the sections that the caller lists,
// each a table of keys that stores into its own settings. A key the tables do not know, or a
// value a key refuses, is an error that names the file, the line and the key. The file is
// --config=FILE, else $XDG_CONFIG_HOME/zuduzer/zuduzer.conf, else the system's (SystemConfigFile);
// without any the defaults stand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zuduzer {

// One plain value as the file wrote it, or an array of texts.
class ConfigValue {
 public:
  using Scalar = std::variant<bool, int64_t, double, std::string, std::vector<std::string>>;
  // where: the file, line and key that set it ("z.conf:3: panel.audio"), for a value whose
  // fault can only be found later.
  explicit ConfigValue(Scalar value, std::string where = {})
      : value_(std::move(value)), where_(std::move(where)) {}

  const std::string& Where() const { return where_; }

  // Each fills out, or returns false with why saying what the key wants.
  bool Text(std::string& out, std::string& why) const;  // a quoted text
  bool Flag(bool& out, std::string& why) const;         // true or false
  bool Whole(int64_t min, int64_t max, int64_t& out, std::string& why) const;
  // A text, a whole number or true/false, as its text ("true", "12", "closed").
  bool Word(std::string& out, std::string& why) const;
  // An array of texts: ["a", "b"].
  bool Texts(std::vector<std::string>& out, std::string& why) const;

 private:
  Scalar value_;
  std::string where_;
};

// One key of a section whose keys fill Settings.
template <typename Settings>
struct ConfigKey {
  std::string_view name;
  // Stores the value; index: the number of a numbered section's table, else 0. False with why.
  bool (*store)(Settings& settings, int index, const ConfigValue& value, std::string& why);
};

template <typename Settings>
struct ConfigSection {
  std::string_view name;  // a table's dotted name: [mqtt]
  // 0: one table; N: the tables [name.1] to [name.N]
  int numbered = 0;
  std::span<const ConfigKey<Settings>> keys;
};

// A section with the settings its keys fill, as the reader walks it.
class ConfigTable {
 public:
  template <typename Settings>
  ConfigTable(const ConfigSection<Settings>& section, Settings& settings)
      : name(section.name),
        numbered(section.numbered),
        section_(&section),
        settings_(&settings),
        find_(&FindIn<Settings>),
        store_(&StoreIn<Settings>) {}

  std::string_view name;
  int numbered;

  // The section's key of that name, or null.
  const void* Find(std::string_view key) const { return find_(section_, key); }
  // Stores value through a key that Find returned.
  bool Store(const void* key, int index, const ConfigValue& value, std::string& why) const {
    return store_(key, settings_, index, value, why);
  }

 private:
  template <typename Settings>
  static const void* FindIn(const void* section, std::string_view key) {
    for (const auto& k : static_cast<const ConfigSection<Settings>*>(section)->keys) {
      if (k.name == key) return &k;
    }
    return nullptr;
  }
  template <typename Settings>
  static bool StoreIn(const void* key, void* settings, int index, const ConfigValue& value,
                      std::string& why) {
    return static_cast<const ConfigKey<Settings>*>(key)->store(*static_cast<Settings*>(settings),
                                                               index, value, why);
  }

  const void* section_;
  void* settings_;
  const void* (*find_)(const void* section, std::string_view key);
  bool (*store_)(const void* key, void* settings, int index, const ConfigValue& value,
                 std::string& why);
};

// Reads the text of a configuration file into the tables' settings. False with error
// "FILE:LINE: KEY: why" (the key in its dotted form) or "FILE:LINE:COLUMN: why" for text that is
// not TOML. fileName only names the file in errors.
bool ParseConfigText(std::string_view text, const std::string& fileName,
                     std::span<const ConfigTable> tables, std::string& error);

// The system's configuration file, under the install's own configuration folder:
// /etc/zuduzer/zuduzer.conf for the package, /usr/local/etc/zuduzer/zuduzer.conf for a
// /usr/local install.
const char* SystemConfigFile();

// The file to read when --config is not given: the first of the user's and the system's that
// exists, or an empty path.
std::filesystem::path DefaultConfigFile(const char* xdgConfigHome, const char* home,
                                        const std::filesystem::path& systemFile);

// Reads the file (explicit: --config, which must exist; empty: the default places, the user's
// under home) into the tables' settings. False with error. Only a regular file of at most
// kMostConfigBytes is read, opened without waiting (a FIFO or a device is refused at once).
inline constexpr size_t kMostConfigBytes = size_t{1024} * 1024;
bool LoadConfigFile(const std::string& explicitFile, const char* home,
                    std::span<const ConfigTable> tables, std::string& error);

// The text of a small file (the configuration file, a secret's), read the one way: opened
// without waiting (a FIFO must not hang the start), and read only when it is a regular file of
// at most most bytes. Returns empty with text filled, or why it cannot be had, worded with what
// ("the configuration file" is not a regular file).
std::string ReadSmallFile(const std::string& path, size_t most, std::string_view what,
                          std::string& text);

}  // namespace zuduzer
