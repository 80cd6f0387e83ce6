// The relay outputs as the program lists them: the [outputs] and [outputs.lamp] sections.
#pragma once

#include "remote/remote_part.hpp"

namespace zuduzer {

extern const RemotePart kOutputsPart;

}  // namespace zuduzer
