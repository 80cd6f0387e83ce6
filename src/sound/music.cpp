#include "sound/music.hpp"

#include "context.hpp"

namespace zuduzer {

void InitMusic(Context& ctx) { ctx.music = MusicState{}; }

void PlayTune(Context&, std::string_view) {}

}  // namespace zuduzer
