// The configuration's own parts, used by the set-up menu and reached by its tests; the other
// subsystems use the public headers beside this folder.
#pragma once

#include <string>
#include <string_view>

namespace zuduzer {

struct Context;

// The legend editor of the set-up menu: types the eight legends and saves LEGEND.DAT.
void EditLegends(Context& ctx);
// A legend as the editor writes its line of LEGEND.DAT, CR LF included.
std::string LegendFileLine(std::string_view legend);

// Saves SETUP.DAT and starts a new EVENT.DAT; false, with the error shown and the menu screen
// put back, when the settings could not be written.
bool SaveSettings(Context& ctx);

}  // namespace zuduzer
