// What the annunciator tests read back from the fake machine: the sounds played (recognised by
// their opening tones on the speaker), the speech on the speaker's data line, and the records
// filed in EVENT.DAT.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "recorder/event_recorder.hpp"

namespace zuduzer::test {

// Names of the sounds that started within [fromUs, toUs), in order. A sound is recognised by
// the first tone after silence; a drill counts once for its twenty bursts, a low buzz once for
// its two tones.
inline std::vector<std::string> SoundsPlayed(const fake::RecordingSpeaker& speaker,
                                             uint64_t fromUs = 0,
                                             uint64_t toUs = std::numeric_limits<uint64_t>::max()) {
  struct Opening {
    uint32_t hz;
    const char* name;
  };
  static constexpr Opening kOpenings[] = {
      {12000, "Havic"}, {37, "ConLow"},  {5700, "Drill"}, {400, "Mach"},
      {300, "Extra"},   {50, "LowBuzz"}, {700, "Warble"}, {900, "Chirp"},
  };
  std::vector<std::string> names;
  bool sounding = false;
  bool secondBuzzDue = false;
  uint32_t previousOpening = 0;
  for (const fake::SpeakerEvent& event : speaker.events) {
    const bool gated = event.state.TimerGated();
    if (event.timeUs >= fromUs && event.timeUs < toUs && gated && !sounding) {
      const uint32_t divisor = event.state.divisor;
      std::string name;
      for (const Opening& opening : kOpenings) {
        if (divisor == kTimerHz / opening.hz) name = opening.name;
      }
      if (name == "Drill" && previousOpening == kTimerHz / 14700) name.clear();  // next burst
      if (name == "LowBuzz") {
        if (secondBuzzDue) name.clear();
        secondBuzzDue = !secondBuzzDue;
      } else {
        secondBuzzDue = false;
      }
      if (!name.empty()) names.push_back(name);
      previousOpening = divisor;
    }
    sounding = gated;
  }
  return names;
}

inline std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// Writes of the speaker's data line with the timer gate off: the one-bit speech.
inline int DataLineWrites(const fake::RecordingSpeaker& speaker) {
  int writes = 0;
  for (const fake::SpeakerEvent& event : speaker.events) {
    if (!event.state.TimerGated() && event.state.DataLine()) ++writes;
  }
  return writes;
}

// The filed records as "<legend> <ALARM|ACK|RETURN>", oldest first.
inline std::vector<std::string> FiledRecords(const fake::FakePlatform& fake) {
  std::vector<std::string> records;
  if (!fake.dir.Exists("EVENT.DAT")) return records;
  const std::string file = fake.dir.Read("EVENT.DAT");
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    if (end == std::string::npos) end = file.size();
    const std::string line = file.substr(start, end - start);
    start = end + 2;
    if (line.size() < 37) continue;
    std::string legend = line.substr(0, 21);
    legend.erase(legend.find_last_not_of(' ') + 1);
    const std::string status = line.substr(21, 16);
    std::string kind = status == " Status: *ALARM "   ? "ALARM"
                       : status == " Status: *ACK** " ? "ACK"
                       : status == " Status: RETURN " ? "RETURN"
                                                      : "?" + status;
    records.push_back(legend + " " + kind);
  }
  return records;
}

// Files records in EVENT.DAT in the fake's directory.
inline void FileRecordsOn(fake::Fixture& f) {
  f.ctx.settings.fileOn = 1;
  f.ctx.run.recorderMode = FileMode;
  f.fake.dir.Write("EVENT.DAT", "");
}

// Whether the event recorder and the speech are built yet (they are merged separately).
inline bool RecorderBuilt() {
  fake::Fixture f;
  FileRecordsOn(f);
  f.ctx.currentLegend = "PROBE";
  RecordAlarm(f.ctx);
  return !FiledRecords(f.fake).empty();
}

inline bool SpeechBuilt() {
  fake::Fixture f;
  Speak(f.ctx, "T-OO");
  return DataLineWrites(f.fake.speakerLog) > 0;
}

}  // namespace zuduzer::test
