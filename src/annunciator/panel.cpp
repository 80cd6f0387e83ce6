#include "annunciator/panel.hpp"

#include "context.hpp"

namespace zuduzer {

void DrawPanelFrame(Context&) {}
void DrawPanelGuides(Context&) {}
void DrawInformationLine(Context&, PanelMode) {}

}  // namespace zuduzer
