#include "context.hpp"
#include "shell/info_screens.hpp"

namespace zuduzer {

void ShowCautionScreen(Context&) {}

}  // namespace zuduzer
