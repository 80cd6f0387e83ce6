#include "conffile/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "text/text.hpp"

namespace zuduzer {
namespace {

// The section a table's dotted name is, with the number of a numbered one.
const ConfigTable* FindSection(std::span<const ConfigTable> tables, std::string_view path,
                               int& index) {
  index = 0;
  for (const ConfigTable& table : tables) {
    const ConfigTable* section = &table;
    if (section->numbered == 0) {
      if (path == section->name) return section;
      continue;
    }
    if (!path.starts_with(section->name) || path.size() <= section->name.size() + 1 ||
        path[section->name.size()] != '.') {
      continue;
    }
    std::string_view number = path.substr(section->name.size() + 1);
    int n = 0;
    if (text::ParseWhole(number, n) && n >= 1 && n <= section->numbered && number[0] != '0') {
      index = n;
      return section;
    }
  }
  return nullptr;
}

// Whether a table of this dotted name leads to sections (as [mqtt] would to [mqtt.contact.1]).
bool LeadsToSection(std::span<const ConfigTable> tables, std::string_view path) {
  int ignored = 0;
  if (FindSection(tables, path, ignored) != nullptr) return true;
  for (const ConfigTable& section : tables) {
    if (section.name.starts_with(path) &&
        (section.name.size() == path.size() || section.name[path.size()] == '.')) {
      return true;
    }
  }
  return false;
}

std::optional<ConfigValue::Scalar> ScalarOf(const toml::node& node) {
  if (auto v = node.as_boolean()) return ConfigValue::Scalar(v->get());
  if (auto v = node.as_integer()) return ConfigValue::Scalar(v->get());
  if (auto v = node.as_floating_point()) return ConfigValue::Scalar(v->get());
  if (auto v = node.as_string()) return ConfigValue::Scalar(v->get());
  if (auto v = node.as_array()) {
    std::vector<std::string> texts;
    for (const toml::node& element : *v) {
      auto text = element.as_string();
      if (text == nullptr) return std::nullopt;
      texts.push_back(text->get());
    }
    return ConfigValue::Scalar(std::move(texts));
  }
  return std::nullopt;  // a date, a time, a table, or an array of other things
}

class Reader {
 public:
  Reader(const std::string& fileName, std::span<const ConfigTable> tables)
      : fileName_(fileName), tables_(tables) {}

  bool Walk(const toml::table& table, const std::string& path) {
    int index = 0;
    const ConfigTable* section = FindSection(tables_, path, index);
    for (auto&& [key, node] : table) {
      // A quoted key holding a dot ("contact.1") is one name that no section or key has; shown
      // quoted, it is never read as the dotted path it resembles.
      const bool dotted = key.str().find('.') != std::string_view::npos;
      std::string part = dotted ? "\"" + std::string(key.str()) + "\"" : std::string(key.str());
      std::string name = path.empty() ? part : path + "." + part;
      if (dotted) {
        return Fail(key.source(), name, node.is_table() ? "unknown section" : "unknown key");
      }
      const void* known = section != nullptr ? section->Find(key.str()) : nullptr;
      if (known != nullptr) {
        if (!Store(*section, known, index, node, name)) return false;
      } else if (node.is_table() && LeadsToSection(tables_, name)) {
        if (!Walk(*node.as_table(), name)) return false;
      } else {
        return Fail(key.source(), name,
                    node.is_table() && section == nullptr ? "unknown section" : "unknown key");
      }
    }
    return true;
  }

  std::string error;

 private:
  bool Store(const ConfigTable& section, const void* key, int index, const toml::node& node,
             const std::string& name) {
    std::optional<ConfigValue::Scalar> scalar = ScalarOf(node);
    if (!scalar)
      return Fail(node.source(), name,
                  "must be a plain value or an array of texts, not a table or a date");
    std::string why;
    if (!section.Store(key, index, ConfigValue(std::move(*scalar), Where(node.source(), name)),
                       why))
      return Fail(node.source(), name, why);
    return true;
  }

  std::string Where(const toml::source_region& where, const std::string& name) const {
    return fileName_ + ":" + std::to_string(where.begin.line) + ": " + name;
  }

  bool Fail(const toml::source_region& where, const std::string& name, const std::string& why) {
    error = Where(where, name) + ": " + why;
    return false;
  }

  const std::string& fileName_;
  std::span<const ConfigTable> tables_;
};

}  // namespace

bool ConfigValue::Text(std::string& out, std::string& why) const {
  const auto* text = std::get_if<std::string>(&value_);
  if (text == nullptr) {
    why = "must be a text in quotes";
    return false;
  }
  if (text->find('\0') != std::string::npos) {
    why = "must not hold a NUL character";
    return false;
  }
  out = *text;
  return true;
}

bool ConfigValue::Texts(std::vector<std::string>& out, std::string& why) const {
  const auto* texts = std::get_if<std::vector<std::string>>(&value_);
  if (texts == nullptr) {
    why = "must be an array of texts in quotes: [\"...\", \"...\"]";
    return false;
  }
  for (const std::string& text : *texts) {
    if (text.find('\0') != std::string::npos) {
      why = "must not hold a NUL character";
      return false;
    }
  }
  out = *texts;
  return true;
}

bool ConfigValue::Flag(bool& out, std::string& why) const {
  const bool* flag = std::get_if<bool>(&value_);
  if (flag == nullptr) {
    why = "must be true or false";
    return false;
  }
  out = *flag;
  return true;
}

bool ConfigValue::Whole(int64_t min, int64_t max, int64_t& out, std::string& why) const {
  const int64_t* whole = std::get_if<int64_t>(&value_);
  if (whole == nullptr || *whole < min || *whole > max) {
    why = "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    return false;
  }
  out = *whole;
  return true;
}

bool ConfigValue::Word(std::string& out, std::string& why) const {
  if (const bool* flag = std::get_if<bool>(&value_)) {
    out = *flag ? "true" : "false";
  } else if (const int64_t* whole = std::get_if<int64_t>(&value_)) {
    out = std::to_string(*whole);
  } else if (const std::string* text = std::get_if<std::string>(&value_)) {
    out = *text;
  } else {
    why = "must be a text, a whole number, true or false";
    return false;
  }
  return true;
}

bool ParseConfigText(std::string_view text, const std::string& fileName,
                     std::span<const ConfigTable> tables, std::string& error) {
  toml::table table;
  try {
    table = toml::parse(text, fileName);
  } catch (const toml::parse_error& e) {
    const toml::source_position& at = e.source().begin;
    error = fileName + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
            ": not TOML: " + std::string(e.description());
    return false;
  }
  Reader reader(fileName, tables);
  if (!reader.Walk(table, "")) {
    error = reader.error;
    return false;
  }
  return true;
}

const char* SystemConfigFile() {
  return ZUDUZER_SYSTEM_CONFIG_FILE;
}

std::filesystem::path DefaultConfigFile(const char* xdgConfigHome, const char* home,
                                        const std::filesystem::path& systemFile) {
  std::filesystem::path base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else if (home != nullptr && home[0] == '/') {
    base = std::filesystem::path(home) / ".config";
  }
  std::error_code ignored;
  if (!base.empty() && std::filesystem::exists(base / "zuduzer" / "zuduzer.conf", ignored))
    return base / "zuduzer" / "zuduzer.conf";
  if (std::filesystem::exists(systemFile, ignored)) return systemFile;
  return {};
}

std::string ReadSmallFile(const std::string& path, size_t most, std::string_view what,
                          std::string& text) {
  std::string unreadable = std::string(what) + " cannot be read";
  std::string tooLarge =
      std::string(what) + " is larger than " + std::to_string(most / 1024) + " KB";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return unreadable;
  std::string why;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    why = unreadable;
  } else if (!S_ISREG(info.st_mode)) {
    why = std::string(what) + " is not a regular file";
  } else if (info.st_size > static_cast<off_t>(most)) {
    why = tooLarge;
  } else {
    // One byte more than the limit shows a file that grew meanwhile.
    text.resize(most + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = unreadable;
        break;
      }
      got += static_cast<size_t>(n);
    }
    text.resize(got);
    if (why.empty() && got > most) why = tooLarge;
  }
  close(fd);
  if (!why.empty()) text.clear();
  return why;
}

bool LoadConfigFile(const std::string& explicitFile, const char* home,
                    std::span<const ConfigTable> tables, std::string& error) {
  std::filesystem::path file = explicitFile;
  if (file.empty())
    file = DefaultConfigFile(std::getenv("XDG_CONFIG_HOME"), home, SystemConfigFile());
  if (!file.empty()) {
    std::string text;
    if (std::string why =
            ReadSmallFile(file.string(), kMostConfigBytes, "the configuration file", text);
        !why.empty()) {
      error = file.string() + ": " + why;
      return false;
    }
    if (!ParseConfigText(text, file.string(), tables, error)) return false;
  }
  return true;
}

}  // namespace zuduzer
