// Where the speaker's sound goes on this machine: the sound card (the default), a WAV file, or
// nowhere. Each is a SpeakerSink fed by the portable Speaker.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/speaker.hpp"

namespace zuduzer {

class AudioOutput : public SpeakerSink {
 public:
  // Finishes the output (flushes a WAV file, drains and closes the sound device).
  virtual void Close() {}
  // Why the output stopped short during the run (a WAV file on a full disk), for the user at
  // the end; empty when nothing went wrong. The log has it from the moment it happened.
  virtual std::string Failure() const { return {}; }
};

// Whether choice is one that MakeAudioOutput takes, without opening anything; false with why.
bool CheckAudioChoice(std::string_view choice, std::string& why);

// choice: "" (the sound card, or silence when none can be opened: then *silentWhy says why),
// "card" (the sound card only), "none", or "wav:FILE". Returns null and sets error for a choice
// it cannot honour (no sound card for "card", a WAV file it cannot create).
std::unique_ptr<AudioOutput> MakeAudioOutput(const std::string& choice, Clock& clock,
                                             std::string& error, std::string* silentWhy = nullptr);

}  // namespace zuduzer
