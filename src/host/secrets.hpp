// The remote parts' secrets, found where a service and its user keep them: a file named on the
// command line, the environment, the service manager's credentials. Every secret is found the
// same way and read by one reader.
#pragma once

#include <cstddef>
#include <string>

#include "remote/remote_part.hpp"

namespace zuduzer {

inline constexpr size_t kMostSecretBytes = size_t{64} * 1024;

// The first line of a secret's file, without its line end, read as the configuration file is
// (a regular file of at most kMostSecretBytes, opened without waiting). False with why.
bool ReadSecretFile(const std::string& path, std::string& value, std::string& why);

struct FoundSecret {
  bool found = false;
  std::string value;
  std::string source;  // where it came from, in messages: "ZUDUZER_WEB_TOKEN"
};

// Looks for the secret in its order (RemoteSecret): the file that its option names (fileValue,
// empty when the option is not given), its environment variable, its credential in
// $CREDENTIALS_DIRECTORY. Nothing found is no error. False with error ("SOURCE: why") when
// one is named but cannot be used: a file that cannot be read or is of the wrong kind or size,
// a credential that is a link to nothing, a CREDENTIALS_DIRECTORY that is not absolute.
bool FindSecret(const RemoteSecret& secret, const std::string& fileValue, FoundSecret& found,
                std::string& error);

}  // namespace zuduzer
