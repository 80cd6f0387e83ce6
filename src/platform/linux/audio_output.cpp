#include "platform/linux/audio_output.hpp"

namespace zuduzer {
namespace {

class SilentOutput : public AudioOutput {
 public:
  void OnSpeakerChange(uint64_t, const SpeakerState&) override {}
};

}  // namespace

std::unique_ptr<AudioOutput> MakeAudioOutput(const std::string&, Clock&, std::string&) {
  return std::make_unique<SilentOutput>();
}

}  // namespace zuduzer
