#include "context.hpp"
#include "shell/info_screens.hpp"

namespace zuduzer {

void ShowTitleScreen(Context&) {}

}  // namespace zuduzer
