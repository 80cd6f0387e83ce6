#include "config/setup_menu.hpp"

#include "context.hpp"

namespace zuduzer {

void RunSetupMenu(Context&) {}
void DrawSetupMenu(Context&) {}
void ShowHowTo(Context&) {}
void ChooseSequence(Context&) {}
void ChooseVoice(Context&) {}
void ChooseAlarmStyle(Context&) {}
void ChooseResetStyle(Context&) {}
void ChooseRecorderMode(Context&) {}

}  // namespace zuduzer
