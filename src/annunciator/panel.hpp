// The annunciator panel on the 80 x 25 screen: frame and point rows, key guide and guide boxes,
// clock band and information line.
#pragma once

#include <string_view>

namespace zuduzer {

struct Context;

enum class PanelMode { Alarm, Demo };

void DrawPanelFrame(Context& ctx);
void DrawPanelGuides(Context& ctx);
void DrawInformationLine(Context& ctx, PanelMode mode);
// The clock line on the blue band of row 21, yellow on blue, as the scan loops write it on
// every pass: its column and labels differ between the two loops.
void WriteClockLine(Context& ctx, int column, std::string_view dateLabel,
                    std::string_view timeLabel);

}  // namespace zuduzer
