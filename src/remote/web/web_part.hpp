// The web mirror as the program lists it: the [web] section, --web and --web-token-file, and the
// access token.
#pragma once

#include "remote/remote_part.hpp"

namespace zuduzer {

extern const RemotePart kWebPart;

}  // namespace zuduzer
