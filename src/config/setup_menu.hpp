// The set-up menu of MENU mode and its option screens.
#pragma once

namespace zuduzer {

struct Context;

void RunSetupMenu(Context& ctx);
void DrawSetupMenu(Context& ctx);
void ShowHowTo(Context& ctx);
void ChooseSequence(Context& ctx);
void ChooseVoice(Context& ctx);
void ChooseAlarmStyle(Context& ctx);
void ChooseResetStyle(Context& ctx);
void ChooseRecorderMode(Context& ctx);

}  // namespace zuduzer
