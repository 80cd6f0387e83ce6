// The options record (stored in SETUP.DAT), the run values derived from it, and the operations
// that load, derive and save them.
#pragma once

#include <cstdint>

namespace zuduzer {

struct Context;
class Files;

enum SoundStyle : int16_t { NoSound = 0, Drill = 1, ConLow = 2, Extra = 3, Mach = 4, Havic = 5 };
enum RecorderMode : int16_t { NoMode = 0, ComboMode = 1, FileMode = 2, PrinterMode = 3 };

// Seven 16-bit fields in SETUP.DAT order, with their start-up defaults. A 0/1 flag counts as on
// only when it equals 1 exactly.
struct Settings {
  int16_t alarmStyle = Drill;
  int16_t resetStyle = ConLow;
  int16_t printerOn = 0;
  int16_t fileOn = 0;
  int16_t voiceOn = 1;
  int16_t autoAcknowledge = 0;
  int16_t autoReset = 0;
};

// Not stored; zero when the program starts.
struct RunValues {
  int16_t recorderMode = NoMode;
  uint8_t printerAvailable = 0;
  uint8_t fileAvailable = 0;
  uint8_t voiceAvailable = 0;
};

void LoadSettings(Context& ctx);
// SETUP.DAT's seven values over settings, with no window; false when it cannot be read.
bool ReadSettingsFile(Files& files, Settings& settings);
void DeriveRunSettings(Context& ctx, bool demo);
void UpdateRecorderMode(Context& ctx);

}  // namespace zuduzer
