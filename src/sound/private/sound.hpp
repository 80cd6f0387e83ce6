// The sound subsystem's own parts, reached by its tests; the other subsystems use the public
// headers beside this folder.
#pragma once

#include <string_view>

namespace zuduzer {

struct Context;

// One phoneme by name, any letter case; "I" says AH then EE, an unknown name says nothing.
void SayPhoneme(Context& ctx, std::string_view name);

}  // namespace zuduzer
