// The annunciator's remote parts, made and started in this order: the broker first, whose
// contacts may answer the game port. A new part is one more line here.
#pragma once

#include "remote/mqtt/mqtt_part.hpp"
#include "remote/notify/notify_part.hpp"
#include "remote/outputs/outputs_part.hpp"
#include "remote/remote_part.hpp"
#include "remote/web/web_part.hpp"

namespace zuduzer {

inline constexpr const RemotePart* kRemoteParts[] = {&kMqttPart, &kWebPart, &kNotifyPart,
                                                     &kOutputsPart};

}  // namespace zuduzer
