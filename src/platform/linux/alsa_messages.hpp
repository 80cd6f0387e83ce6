// ALSA's messages (its own and its plug-ins', the sound server's among them), which it would
// write to standard error unasked, go to the program's log instead: the first of the run in one
// line with the count of the others, told when the sound card has been opened or closed. A
// machine without a sound card otherwise gets a screenful of them at every start.
#pragma once

namespace zuduzer {

// Installs ALSA's error handler when ALSA is installed (it loads the library that SDL2 loads to
// open the card); before the sound card is opened. Once per run; later calls do nothing.
void SendAlsaMessagesToLog();
// Logs ALSA's messages since the last call, if any: the run's first in full, the others counted.
void TellAlsaMessages();

}  // namespace zuduzer
