// The broker client as the program lists it: the [mqtt] sections, --mqtt, the broker password
// and the contacts of --gameport=mqtt.
#pragma once

#include "remote/remote_part.hpp"

namespace zuduzer {

extern const RemotePart kMqttPart;

}  // namespace zuduzer
