#include "config/legends.hpp"

#include "context.hpp"

namespace zuduzer {

void LoadLegends(Context&) {}
void EditLegends(Context&) {}
void DrawLegendField(Context&) {}

}  // namespace zuduzer
