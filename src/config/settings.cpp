#include "config/settings.hpp"

#include "context.hpp"

namespace zuduzer {

void LoadSettings(Context&) {}
void DeriveRunSettings(Context&, bool) {}
bool SaveSettings(Context&) { return true; }
void UpdateRecorderMode(Context&) {}

}  // namespace zuduzer
