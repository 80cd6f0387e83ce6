// The speaker log of the fake platform read back as a list of sounding and silent stretches.
#pragma once

#include <ostream>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace zuduzer::fake {

// A tone is kept as its timer divisor, as the speaker hears it; 0 is silence.
struct ToneSpan {
  uint32_t divisor;
  uint64_t ms;
  bool operator==(const ToneSpan&) const = default;
};

inline ToneSpan Tone(int hz, uint64_t ms) {
  return {kTimerHz / static_cast<uint32_t>(hz), ms};
}
inline ToneSpan Silence(uint64_t ms) {
  return {0, ms};
}

inline std::ostream& operator<<(std::ostream& out, const ToneSpan& s) {
  if (s.divisor == 0) return out << "{silence " << s.ms << " ms}";
  return out << "{~" << kTimerHz / s.divisor << " Hz, " << s.ms << " ms}";
}

// Each change lasts until the next one or until endUs; adjacent silences are merged.
inline std::vector<ToneSpan> ToneSpans(const std::vector<SpeakerEvent>& events, uint64_t endUs) {
  std::vector<ToneSpan> spans;
  for (size_t i = 0; i < events.size(); ++i) {
    const SpeakerState& s = events[i].state;
    uint64_t until = i + 1 < events.size() ? events[i + 1].timeUs : endUs;
    uint64_t ms = (until - events[i].timeUs) / 1000;
    uint32_t divisor = (s.port61 & 3) == 3 ? s.divisor : 0;
    if (divisor == 0 && !spans.empty() && spans.back().divisor == 0) {
      spans.back().ms += ms;
    } else {
      spans.push_back({divisor, ms});
    }
  }
  return spans;
}

}  // namespace zuduzer::fake
