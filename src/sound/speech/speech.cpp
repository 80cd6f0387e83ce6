#include "sound/speech/speech.hpp"

#include "context.hpp"

namespace zuduzer {

void Speak(Context&, std::string_view) {}
void SetUpSpeech(Context&) {}
void SayPhoneme(Context&, std::string_view) {}
void PlaySamples(Context&, int) {}

}  // namespace zuduzer
