// The notify command as the program lists it: the [notify] section and --notify-test.
#pragma once

#include "remote/remote_part.hpp"

namespace zuduzer {

extern const RemotePart kNotifyPart;

}  // namespace zuduzer
