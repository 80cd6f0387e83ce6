/*
 * Finds a secret in the first place that offers one: a named file, then an environment variable,
 * then a credential file. A place that is named but unusable ends the search with an error instead
 * of falling through to the next. Both kinds of file go through the same reader.
 */
#include "host/secrets.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "conffile/config_file.hpp"

namespace zuduzer {

bool ReadSecretFile(const std::string& path, std::string& value, std::string& why) {
  std::string text;
  why = ReadSmallFile(path, kMostSecretBytes, "the file", text);
  if (!why.empty()) return false;
  // Without a newline, find gives npos and the whole text is kept. "abc\r\nxyz" is cut to "abc\r",
  // then to "abc".
  value = text.substr(0, text.find('\n'));
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return true;
}

namespace {

// The credential's file in the service manager's directory, when it is there. False with why.
bool FindCredential(std::string_view name, std::string& path, std::string& why) {
  path.clear();
  const char* directory = std::getenv("CREDENTIALS_DIRECTORY");
  if (directory == nullptr) return true;
  if (directory[0] != '/') {
    why = std::string("CREDENTIALS_DIRECTORY=") + directory +
          ": not an absolute path, so the credentials cannot be found";
    return false;
  }
  const std::string file = std::string(directory) + "/" + std::string(name);
  struct stat info {};
  // lstat tells an absent credential from a dangling link; stat would report ENOENT for both.
  if (lstat(file.c_str(), &info) != 0) {
    // Absent is no error: path stays empty, which FindSecret reads as not found.
    if (errno == ENOENT) return true;
    why = file + ": the file cannot be read";
    return false;
  }
  if (S_ISLNK(info.st_mode) && stat(file.c_str(), &info) != 0) {
    why = file + ": a symbolic link to nothing";
    return false;
  }
  path = file;
  return true;
}

}  // namespace

bool FindSecret(const RemoteSecret& secret, const std::string& fileValue, FoundSecret& found,
                std::string& error) {
  found = {};
  std::string why;
  if (!fileValue.empty()) {
    found.source = "--" + std::string(secret.fileOption) + "=" + fileValue;
    if (!ReadSecretFile(fileValue, found.value, why)) {
      error = found.source + ": " + why;
      return false;
    }
    found.found = true;
    return true;
  }
  if (!secret.variable.empty()) {
    // A variable that is set but empty still counts as found and hides the credential.
    if (const char* value = std::getenv(std::string(secret.variable).c_str())) {
      found = {true, value, std::string(secret.variable)};
      return true;
    }
  }
  if (secret.credential.empty()) return true;
  // Set before the search, so source can be filled while found stays false.
  found.source = "the credential " + std::string(secret.credential);
  std::string path;
  if (!FindCredential(secret.credential, path, why)) {
    error = found.source + ": " + why;
    return false;
  }
  if (!path.empty() && !ReadSecretFile(path, found.value, why)) {
    error = found.source + ": " + path + ": " + why;
    return false;
  }
  found.found = !path.empty();
  return true;
}

}  // namespace zuduzer
