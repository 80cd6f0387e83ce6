// The annunciator panel on the 80 x 25 screen: frame and point rows, key guide and guide boxes,
// clock band and information line.
#pragma once

namespace zuduzer {

struct Context;

enum class PanelMode { Alarm, Demo };

void DrawPanelFrame(Context& ctx);
void DrawPanelGuides(Context& ctx);
void DrawInformationLine(Context& ctx, PanelMode mode);

}  // namespace zuduzer
