#include "soak/soak_run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "annunciator/point_table.hpp"
#include "config/settings.hpp"
#include "context.hpp"
#include "fakes/fake_platform.hpp"
#include "platform/emulated_game_port.hpp"
#include "platform/program_exit.hpp"
#include "recorder/texts.hpp"
#include "shell/entry.hpp"
#include "soak/heap_counter.hpp"
#include "soak/soak_platform.hpp"
#include "soak/soak_records.hpp"

namespace zuduzer::soak {
namespace {

using SS = SequenceState;
using ES = EventState;

constexpr uint64_t kMs = 1000;
constexpr uint64_t kSecond = 1000 * kMs;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;
constexpr uint64_t kNever = UINT64_MAX;

// A screen that disagrees with a point's state may do so only until the point is next shown:
// far less than this, since every point not at rest is shown on every pass.
constexpr uint64_t kLongestLagUs = 3 * kMinute;
// Minute boundaries are passed at the panel's own pace within this much of them.
constexpr uint64_t kCrossingUs = 5 * kMs;
// The heap may vary by this much from day to day (the texts of the moment, the run's own
// containers).
constexpr int64_t kHeapSlackBytes = 4 * 1024;
constexpr int64_t kHeapSlackBlocks = 16;
constexpr size_t kMostBufferedKeys = 512;

constexpr std::array<const char*, 8> kLegends = {
    "FRONT DOOR",
    "BACK DOOR",
    "GARAGE",
    "FREEZER ROOM",
    "BOILER PRESSURE 22",  // 18
    "WINDOW 4",
    "SMOKE",
    "K\xC3\x9C"
    "HLRAUM",  // UTF-8, loaded as code page 437
};

// The start of the simulated period: a Wednesday before a new year, so that a year's run
// passes the century's new year and a leap day.
constexpr LocalDateTime kStart{1999, 12, 29, 3, 9, 0, 0, 0};

struct Observation {
  std::array<SS, 8> seq{};
  std::array<ES, 8> ev{};
  std::array<int16_t, 8> demoContact{};
  int16_t printerOn = 0;
  int16_t fileOn = 0;
  uint64_t keysRead = 0;
  int64_t wallMinute = 0;
};

enum class Action : uint8_t { Contact, PrinterFault, FileFault, ClockStep, Noise };
struct WorldEvent {
  Action action;
  int point;
};

bool StablePair(SS seq, ES ev) {
  switch (seq) {
    case SS::Normal:
    case SS::Returned:
    case SS::Cleared:
      return ev == ES::Idle;
    case SS::Alarm:
      return ev == ES::AlarmRecorded;
    case SS::Acknowledged:
      return ev == ES::AckDue || ev == ES::AckRecorded;
  }
  return false;
}

const char* CodeOf(SS seq) {
  switch (seq) {
    case SS::Normal:
      return "NO";
    case SS::Alarm:
      return "AL";
    case SS::Acknowledged:
      return "AA";
    case SS::Returned:
    case SS::Cleared:
      return "RN";
  }
  return "??";
}

uint8_t LightOf(std::string_view code) {
  if (code == "AL") return 219;
  if (code == "AA") return 178;
  if (code == "RN") return 177;
  if (code == "NO") return 176;
  return 0;
}

bool AnyOf(uint8_t key, std::string_view keys) {
  return key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos;
}

// The sequence a point may take between two key tests of the panel.
bool Reachable(SS from, SS to) {
  switch (from) {
    case SS::Normal:
      return to == SS::Alarm || to == SS::Acknowledged;
    case SS::Alarm:
      return to == SS::Acknowledged;
    case SS::Acknowledged:
      // Cleared: returned at the end of its handling, then reset by the next point's display.
      return to == SS::Returned || to == SS::Cleared;
    case SS::Returned:
      return to == SS::Cleared || to == SS::Alarm || to == SS::Acknowledged;
    case SS::Cleared:
      return to == SS::Normal || to == SS::Alarm || to == SS::Acknowledged;
  }
  return false;
}

const char* SeqName(SS seq) {
  static constexpr const char* kNames[] = {"Normal", "Alarm", "Acknowledged", "Returned",
                                           "Cleared"};
  return kNames[static_cast<int>(seq) - 1];
}

constexpr uint64_t kFnvStart = 14695981039346656037ull;

uint64_t Fnv(uint64_t hash, std::string_view bytes) {
  for (char ch : bytes) hash = (hash ^ static_cast<uint8_t>(ch)) * 1099511628211ull;
  return hash;
}

// One destination of the records (EVENT.DAT or the printer) as the run follows it.
struct RecordStream {
  const char* name;
  bool printed;
  RecordOrder order;
  uint64_t gaps = 0;        // stretches with this recording off
  int64_t lastMinute = -1;  // the stamp of the latest record
  bool clockWentBack = false;
  std::array<uint8_t, 8> newKinds{};  // per point, bits of the kinds recorded since the last look
  std::array<uint64_t, 4> counts{};   // per EventKind
  std::array<bool, 8> ackDueWhileOff{};  // an acknowledgement due while this recording was off
};

uint8_t Bit(EventKind kind) {
  return static_cast<uint8_t>(1u << static_cast<unsigned>(kind));
}

class Soak {
 public:
  Soak(const SoakCase& soakCase, uint64_t seed, double days, double seconds)
      : case_(soakCase),
        budget_(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds > 0 ? seconds : 1e9))),
        seed_(seed),
        random_(seed ^ Fnv(kFnvStart, soakCase.name)),  // each case its own world
        endUs_(static_cast<uint64_t>(days * static_cast<double>(kDay))),
        files_(fake_.files) {
    fake_.clock.start = kStart;
    fake_.clock.limitUs = endUs_ + kDay;
    // A machine whose speaker port is so slow that the speech set-up settles on playing one
    // sample bit in eight, at the usual pace: it spares the run most of the speech's
    // bit-by-bit work.
    ctx_.speech.costs.portWriteUs = 220;
    keyboard_.answer = [this]() -> uint8_t {
      if (scanning_) Fail("the panel waits for a key");
      return '\r';  // every prompt before the scan loop
    };
    WriteFiles();
  }

  SoakResult Run() {
    const auto started = std::chrono::steady_clock::now();
    deadline_ = started + budget_;
    try {
      RunProgram(ctx_, {case_.demo ? "DEMO" : "ALARM"});
      Fail("the program ended by itself");
    } catch (const SoakStop&) {
    } catch (const ProgramExit& exit) {
      Note("the program ended with exit code " + std::to_string(exit.code));
    } catch (const fake::ScriptExhausted& e) {
      Note(e.what());
    }
    if (result_.ok) FinalChecks();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result_.days = static_cast<double>(fake_.clock.NowUs()) / static_cast<double>(kDay);
    result_.summary = Summary(seconds);
    return result_;
  }

 private:
  // --- the world ---------------------------------------------------------------------------

  void WriteFiles() {
    Settings s;
    s.alarmStyle = static_cast<int16_t>(Uniform(1, 5));
    s.resetStyle = static_cast<int16_t>(Uniform(1, 5));
    s.printerOn = 1;
    s.fileOn = 1;
    s.voiceOn = 1;
    s.autoAcknowledge = case_.autoAcknowledge;
    s.autoReset = case_.autoReset;
    std::string setup;
    for (int16_t v : {s.alarmStyle, s.resetStyle, s.printerOn, s.fileOn, s.voiceOn,
                      s.autoAcknowledge, s.autoReset})
      setup += std::to_string(v) + "\r\n";
    fake_.dir.Write("SETUP.DAT", setup);
    std::string legends;
    for (const char* legend : kLegends) legends += std::string(legend) + "\r\n";
    fake_.dir.Write("LEGEND.DAT", legends);
    fake_.dir.Write("EVENT.DAT", "");
    // Midway between the readings of the four combinations of an input's contacts.
    using C = Contact;
    const int64_t combination[4] = {NetworkOhms(C::Closed, C::Closed),
                                    NetworkOhms(C::Open, C::Closed),
                                    NetworkOhms(C::Closed, C::Open), NetworkOhms(C::Open, C::Open)};
    std::string thresholds;
    for (int input = 0; input < 4; ++input) {
      for (int i = 0; i < 3; ++i) {
        const int64_t low = ExpectedReads(InputValue::Resistance(combination[i]));
        const int64_t high = ExpectedReads(InputValue::Resistance(combination[i + 1]));
        thresholds += std::to_string((low + high) / 2) + "\r\n";
      }
    }
    fake_.dir.Write("IOSET.DAT", thresholds);
    styles_ = "alarm style " + std::to_string(s.alarmStyle) + ", reset style " +
              std::to_string(s.resetStyle);
  }

  int64_t Uniform(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random_);
  }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
  uint64_t Exp(uint64_t meanUs) {
    return static_cast<uint64_t>(
        std::exponential_distribution<double>(1.0 / static_cast<double>(meanUs))(random_));
  }

  void Schedule(uint64_t atUs, Action action, int point = 0) {
    world_.emplace(atUs, WorldEvent{action, point});
  }

  void BeginScan(uint64_t now) {
    scanning_ = true;
    printer_.lines.clear();  // the recorder heading
    for (int k = 1; k <= 8; ++k) Schedule(now + Exp(3 * kHour), Action::Contact, k);
    Schedule(now + Exp(2 * kDay), Action::PrinterFault);
    Schedule(now + Exp(2 * kDay), Action::FileFault);
    Schedule(now + Exp(3 * kDay), Action::ClockStep);
    Schedule(now + Exp(20 * kMinute), Action::Noise);
  }

  uint64_t AlarmLength() {
    double r = std::uniform_real_distribution<double>(0, 1)(random_);
    if (r < 0.3) return static_cast<uint64_t>(Uniform(1 * kMs, 100 * kMs));  // a blip
    if (r < 0.75) return Exp(kMinute);
    if (r < 0.95) return Exp(kHour);
    return static_cast<uint64_t>(Uniform(4 * kHour, 12 * kHour));
  }

  bool WorldContact(int k) const { return contact_[static_cast<size_t>(k - 1)]; }

  void ToggleContact(uint64_t now, int k) {
    const size_t i = static_cast<size_t>(k - 1);
    contact_[i] = !contact_[i];
    ++contactChanges_;
    if (case_.demo) {
      keyboard_.TypeAt(now, static_cast<uint8_t>('0' + k));
    } else {
      inputs_.inAlarm[i] = contact_[i];
    }
    uint64_t next;
    if (chatterLeft_[i] > 0) {
      --chatterLeft_[i];
      next = static_cast<uint64_t>(Uniform(100, 30 * kMs));  // faster than a pass
    } else if (contact_[i] && Chance(0.15)) {
      chatterLeft_[i] = static_cast<int>(Uniform(3, 40));
      ++chatters_;
      next = static_cast<uint64_t>(Uniform(100, 30 * kMs));
    } else {
      next = contact_[i] ? AlarmLength() : Exp(3 * kHour);
    }
    Schedule(now + std::max<uint64_t>(next, 1), Action::Contact, k);
  }

  void ToggleFault(uint64_t now, int& fault, Action action, std::initializer_list<int> codes,
                   uint64_t& count) {
    if (fault != 0) {
      fault = 0;
      Schedule(now + Exp(2 * kDay), action);
      return;
    }
    fault = *(codes.begin() + Uniform(0, static_cast<int64_t>(codes.size()) - 1));
    ++count;
    Schedule(now + Exp(40 * kMinute), action);
  }

  void StepClock(uint64_t now) {
    int64_t step =
        Chance(0.5) ? static_cast<int64_t>(kHour) : Uniform(1, 10) * static_cast<int64_t>(kMinute);
    if (Chance(0.5)) step = -step;
    fake_.clock.StepWallClock(step);
    if (step < 0) {
      file_.clockWentBack = true;
      printed_.clockWentBack = true;
    }
    ++clockSteps_;
    lastStepUs_ = PaceUs();
    Schedule(now + Exp(3 * kDay), Action::ClockStep);
  }

  // A random key: what an operator, a visitor or a cat might press. Never Q: the run ends at
  // its own time. PgDn gives the scan code of Q.
  std::vector<uint8_t> RandomKey() {
    static constexpr std::string_view kChars = "AaRrPpFfVvXxz \r\x1b\b09\xE9\x80";
    static constexpr uint8_t kScans[] = {59, 72, 81, 83};
    int64_t pick = Uniform(0, 9);
    if (pick < 2) return {static_cast<uint8_t>('1' + Uniform(0, 7))};
    if (pick < 3) return {0, kScans[Uniform(0, 3)]};
    return {static_cast<uint8_t>(
        kChars[static_cast<size_t>(Uniform(0, static_cast<int64_t>(kChars.size()) - 1))])};
  }

  void TypeKey(uint64_t at, const std::vector<uint8_t>& key) {
    for (uint8_t code : key) keyboard_.TypeAt(at, code);
    ++keysTyped_;
  }

  // One key pressed once, in a burst with others, or held down to repeat.
  void Press(uint64_t now, const std::vector<uint8_t>& key) {
    double r = std::uniform_real_distribution<double>(0, 1)(random_);
    if (r < 0.7) {
      TypeKey(now, key);
    } else if (r < 0.85) {
      ++bursts_;
      uint64_t at = now;
      for (int64_t n = Uniform(2, 12); n > 0; --n) {
        TypeKey(at, Chance(0.5) ? key : RandomKey());
        at += static_cast<uint64_t>(Uniform(0, 3 * kMs));
      }
    } else {
      ++holds_;
      TypeKey(now, key);
      const uint64_t end = now + static_cast<uint64_t>(Uniform(200 * kMs, 3 * kSecond));
      for (uint64_t at = now + 500 * kMs; at < end; at += 33 * kMs) TypeKey(at, key);
    }
  }

  uint64_t ResponseDelay() {
    double r = std::uniform_real_distribution<double>(0, 1)(random_);
    if (r < 0.67) return 300 * kMs + Exp(8 * kSecond);
    if (r < 0.97) return Exp(kMinute);
    return static_cast<uint64_t>(Uniform(5 * kMinute, 20 * kMinute));  // away from the desk
  }

  void RunWorld(uint64_t now) {
    while (!world_.empty() && world_.begin()->first <= now) {
      WorldEvent event = world_.begin()->second;
      world_.erase(world_.begin());
      switch (event.action) {
        case Action::Contact:
          ToggleContact(now, event.point);
          break;
        case Action::PrinterFault:
          ToggleFault(now, printer_.fault, Action::PrinterFault, {152, 159, 160, 162},
                      printerFaults_);
          break;
        case Action::FileFault:
          ToggleFault(now, files_.writeFault, Action::FileFault, {101, 152, 150, 5}, fileFaults_);
          break;
        case Action::ClockStep:
          StepClock(now);
          break;
        case Action::Noise:
          Press(now, RandomKey());
          Schedule(now + Exp(20 * kMinute), Action::Noise);
          break;
      }
    }
  }

  // The operator answers what the panel shows, after a while: A for an alarm, R for a return,
  // P and F for a recorder that an error switched off.
  void Operate(uint64_t now) {
    bool alarm = false, returned = false;
    for (int k = 1; k <= 8; ++k) {
      alarm = alarm || ctx_.points[k].sequenceState == SS::Alarm;
      returned = returned || ctx_.points[k].sequenceState == SS::Returned;
    }
    struct Duty {
      bool wanted;
      uint64_t& dueUs;
      std::string_view keys;
      bool slow;
    };
    Duty duties[] = {
        {alarm, ackDueUs_, "Aa", false},
        {returned, resetDueUs_, "Rr", false},
        {ctx_.settings.printerOn == 0 && ctx_.run.printerAvailable == 1, printerDueUs_, "Pp", true},
        {ctx_.settings.fileOn == 0 && ctx_.run.fileAvailable == 1, fileDueUs_, "Ff", true},
    };
    for (Duty& duty : duties) {
      if (duty.wanted && duty.dueUs == kNever)
        duty.dueUs = now + (duty.slow ? Exp(30 * kMinute) : ResponseDelay());
      if (duty.dueUs <= now) {
        duty.dueUs = kNever;
        if (duty.wanted) Press(now, {static_cast<uint8_t>(duty.keys[Uniform(0, 1)])});
      }
    }
  }

  // Microseconds from now to the next minute boundary of the wall clock.
  uint64_t ToNextMinute() {
    LocalDateTime now = fake_.clock.LocalNow();
    return static_cast<uint64_t>(60 - now.second) * kSecond -
           static_cast<uint64_t>(now.microsecond);
  }

  // Midnight, every hour and one minute boundary in twenty are passed at the panel's pace.
  bool PassedAtPace(int64_t minute) const {
    return minute % 60 == 0 ||
           ((static_cast<uint64_t>(minute) ^ seed_) * 0x9E3779B97F4A7C15ull >> 59) == 0;
  }

  uint64_t NextCrossingUs(uint64_t now) {
    const uint64_t toNext = ToNextMinute();
    LocalDateTime wall = fake_.clock.LocalNow();
    if (toNext <= kCrossingUs ||
        (wall.second == 0 && static_cast<uint64_t>(wall.microsecond) < kCrossingUs))
      return now;
    int64_t minute = MinuteOf(wall.year, wall.month, wall.day, wall.hour, wall.minute) + 1;
    uint64_t boundary = now + toNext;
    while (!PassedAtPace(minute)) {
      ++minute;
      boundary += kMinute;
    }
    return boundary - kCrossingUs;
  }

  // While the panel only repeats passes that show nothing new (every point at rest, or
  // acknowledged with its contact held), the clock moves on to the next thing that happens,
  // as if that pass had taken long.
  void SkipQuietTime(uint64_t now) {
    if (keyboard_.Buffered() > 0) return;
    for (int k = 1; k <= 8; ++k) {
      const SS seq = ctx_.points[k].sequenceState;
      const bool contact =
          case_.demo ? ctx_.demo[static_cast<size_t>(k - 1)].demoContact == 1 : WorldContact(k);
      if (seq == SS::Alarm || seq == SS::Returned || seq == SS::Cleared) return;
      if (seq == SS::Acknowledged && !contact) return;
      if (seq == SS::Normal && contact) return;
    }
    uint64_t target =
        std::min({world_.empty() ? kNever : world_.begin()->first, keyboard_.NextScriptedUs(),
                  ackDueUs_, resetDueUs_, printerDueUs_, fileDueUs_, endUs_, NextCrossingUs(now)});
    if (target <= now + 2 * kMs) return;
    skippedUs_ += target - now;
    ++skips_;
    fake_.clock.Advance(target - now);
  }

  // --- the checks --------------------------------------------------------------------------

  // Virtual time without the quiet stretches skipped: how long the panel itself has run. The
  // times the screen may lag are measured in it.
  uint64_t PaceUs() { return fake_.clock.NowUs() - skippedUs_; }

  int64_t WallMinute() {
    LocalDateTime now = fake_.clock.LocalNow();
    return MinuteOf(now.year, now.month, now.day, now.hour, now.minute);
  }

  Observation Look() {
    Observation o;
    for (int k = 1; k <= 8; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      o.seq[i] = ctx_.points[k].sequenceState;
      o.ev[i] = ctx_.points[k].eventState;
      o.demoContact[i] = ctx_.demo[i].demoContact;
    }
    o.printerOn = ctx_.settings.printerOn;
    o.fileOn = ctx_.settings.fileOn;
    o.keysRead = keyboard_.keysRead;
    o.wallMinute = WallMinute();
    return o;
  }

  void OnKeyTest() {
    const uint64_t now = fake_.clock.NowUs();
    if (!scanning_) {
      if (!ctx_.windows.SlotSaved(ScreenSlot::Panel)) return;
      BeginScan(now);
      previous_ = Look();
    }
    ++tests_;
    Check(now);
    if (now >= endUs_) throw SoakStop{};
    // Out of real time: the run ends at the next midnight of virtual time.
    if ((tests_ & 1023) == 0 && std::chrono::steady_clock::now() > deadline_)
      endUs_ = std::min(endUs_, (now / kDay + 1) * kDay);
    RunWorld(now);
    Operate(now);
    SkipQuietTime(now);
    previous_ = Look();
  }

  void Check(uint64_t now) {
    const Observation o = Look();
    const uint8_t keyRead = o.keysRead != previous_.keysRead ? keyboard_.lastRead : 0;
    if (keyRead == 'X') repaintUs_ = PaceUs();
    if (o.fileOn == 0 && previous_.fileOn != 0) ++file_.gaps;
    if (o.printerOn == 0 && previous_.printerOn != 0) ++printed_.gaps;
    CheckPoints(o, keyRead);
    CheckRecords(o);
    CheckScreen(PaceUs(), o);
    CheckBounds(now);
  }

  void CheckPoints(const Observation& o, uint8_t keyRead) {
    for (int k = 1; k <= 8; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      // The scan finds a contact in alarm only when it is: at the port's last trigger, or in
      // the demo's toggles.
      if (ctx_.points[k].inputActive == 1 && !(case_.demo ? true : inputs_.atTrigger[i]))
        Fail("point " + std::to_string(k) + " found in alarm with its contact normal");
      const SS from = previous_.seq[i], to = o.seq[i];
      const ES ev = o.ev[i];
      // Mid-handling, the shown point may have its return recorded before it is Returned.
      if (!StablePair(to, ev) && !(k == ctx_.handledPoint && to == SS::Acknowledged &&
                                   (ev == ES::Idle || ev == ES::ReturnDue)))
        Fail("point " + std::to_string(k) + " holds " + SeqName(to) + " with event state " +
             std::to_string(static_cast<int>(ev)));
      if (from == to) continue;
      std::string why;
      // The scan's finding for the point in this pass: a step is seen at the next key test,
      // always within the pass that made it.
      const bool contact = ctx_.points[k].inputActive == 1;
      if (!Reachable(from, to)) {
        why = "no such step";
      } else if (to == SS::Acknowledged && from != SS::Alarm && case_.autoAcknowledge != 1) {
        why = "acknowledged at once without automatic acknowledgement";
      } else if ((to == SS::Alarm || to == SS::Acknowledged) && from != SS::Alarm && !contact) {
        why = "a new alarm with the contact normal";
      } else if (from == SS::Alarm && !AnyOf(keyRead, "Aa") && case_.autoAcknowledge != 1) {
        why = "acknowledged with no A";
      } else if (to == SS::Returned && contact) {
        why = "returned with the contact in alarm";
      } else if (to == SS::Cleared && !AnyOf(keyRead, "Rr") && case_.autoReset != 1) {
        why = "reset with no R";
      } else if (to == SS::Normal && contact) {
        why = "back to normal with the contact in alarm";
      }
      if (!why.empty())
        Fail("point " + std::to_string(k) + " went from " + SeqName(from) + " to " + SeqName(to) +
             ": " + why);
    }
  }

  void TakeLine(RecordStream& stream, std::string_view line, const Observation& o) {
    Record record;
    std::string error;
    if (!ParseRecord(line, stream.printed, ctx_.legends, record, error))
      Fail(std::string(stream.name) + ": " + error + ": \"" + std::string(line) + "\"");
    if (record.minute < previous_.wallMinute || record.minute > o.wallMinute)
      Fail(std::string(stream.name) + ": stamped outside the minutes of the clock since the " +
           "last look: \"" + std::string(line) + "\"");
    if (record.minute < stream.lastMinute && !stream.clockWentBack)
      Fail(std::string(stream.name) + ": time went back with the clock: \"" + std::string(line) +
           "\"");
    stream.clockWentBack = false;
    stream.lastMinute = record.minute;
    if (!stream.order.Take(record, stream.gaps, error))
      Fail(std::string(stream.name) + ": " + error);
    stream.newKinds[static_cast<size_t>(record.point - 1)] |= Bit(record.kind);
    ++stream.counts[static_cast<size_t>(record.kind)];
  }

  void ReadNewFileLines(const Observation& o) {
    const uint64_t appends = files_.calls[fake::ScriptedFiles::kAppend];
    if (appends == appendsSeen_) return;
    appendsSeen_ = appends;
    std::FILE* file = std::fopen((fake_.dir.Path() / "EVENT.DAT").c_str(), "rb");
    if (file == nullptr) Fail("EVENT.DAT: gone");
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    if (size < static_cast<long>(fileOffset_)) Fail("EVENT.DAT: shorter than before");
    readBuffer_.resize(static_cast<size_t>(size) - fileOffset_);
    std::fseek(file, static_cast<long>(fileOffset_), SEEK_SET);
    const size_t got = std::fread(readBuffer_.data(), 1, readBuffer_.size(), file);
    std::fclose(file);
    if (got != readBuffer_.size()) Fail("EVENT.DAT: cannot be read");
    fileOffset_ = static_cast<size_t>(size);
    fileHash_ = Fnv(fileHash_, readBuffer_);
    std::string_view rest(readBuffer_);
    while (!rest.empty()) {
      const size_t end = rest.find("\r\n");
      if (end == std::string_view::npos) Fail("EVENT.DAT: a line without CR LF at the end");
      TakeLine(file_, rest.substr(0, end), o);
      rest.remove_prefix(end + 2);
    }
  }

  void CheckRecords(const Observation& o) {
    ReadNewFileLines(o);
    for (const std::string& line : printer_.lines) TakeLine(printed_, line, o);
    printer_.lines.clear();
    // What the points did since the last look, and the records it must have left.
    const bool fileSteady = previous_.fileOn == 1 && o.fileOn == 1;
    const bool printerSteady = previous_.printerOn == 1 && o.printerOn == 1;

    for (size_t i = 0; i < 8; ++i) {
      const SS from = previous_.seq[i], to = o.seq[i];
      const bool newCycle = from != SS::Alarm && from != SS::Acknowledged &&
                            (to == SS::Alarm || to == SS::Acknowledged);
      auto acked = [](ES ev) { return ev == ES::AckDue || ev == ES::AckRecorded; };
      const bool returned = acked(previous_.ev[i]) && !acked(o.ev[i]);
      // Acknowledged and shown as such with the contact in alarm.
      const bool ackFiled = o.ev[i] == ES::AckRecorded && previous_.ev[i] != ES::AckRecorded;
      const bool ackDue =
          newCycle || previous_.ev[i] == ES::AlarmRecorded || previous_.ev[i] == ES::AckDue;
      for (RecordStream* stream : {&file_, &printed_}) {
        const bool steady = stream == &file_ ? fileSteady : printerSteady;
        // An acknowledgement is recorded in its display, before the key tests there, which may
        // switch the recorder back on; its event state moves on after them.
        const bool on = (stream == &file_ ? o.fileOn : o.printerOn) == 1;
        if (o.ev[i] == ES::AckDue && !on) stream->ackDueWhileOff[i] = true;
        const bool ackLost = stream->ackDueWhileOff[i];
        if (o.ev[i] != ES::AckDue) stream->ackDueWhileOff[i] = false;
        const uint8_t kinds = stream->newKinds[i];
        stream->newKinds[i] = 0;
        const std::string point = " of point " + std::to_string(i + 1);
        if (newCycle && steady && (kinds & Bit(EventKind::Alarm)) == 0)
          Fail(std::string(stream->name) + ": no ALARM record" + point);
        if (returned && steady && (kinds & Bit(EventKind::Return)) == 0)
          Fail(std::string(stream->name) + ": no RETURN record" + point);
        if (ackFiled && steady && !ackLost && (kinds & Bit(EventKind::Ack)) == 0)
          Fail(std::string(stream->name) + ": no ACKNOWLEDGED record" + point);
        if ((kinds & Bit(EventKind::Ack)) != 0 && !ackDue)
          Fail(std::string(stream->name) + ": an ACKNOWLEDGED record" + point +
               " with no acknowledgement");
        if ((kinds & Bit(EventKind::Alarm)) != 0 && !newCycle)
          Fail(std::string(stream->name) + ": an ALARM record" + point + " with no new alarm");
        if ((kinds & Bit(EventKind::Return)) != 0 && !returned)
          Fail(std::string(stream->name) + ": a RETURN record" + point + " with no return");
      }
    }
  }

  void CheckScreen(uint64_t pace, const Observation& o) {
    const bool repainted = repaintUs_ != kNever && pace - repaintUs_ < kLongestLagUs;
    for (int k = 1; k <= 8; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      const PointInfo& info = InfoOf(k);
      const std::string code = fake_.console.TextAt(info.codeColumn, info.row, 2);
      const SS seq = o.seq[i];
      const std::string at = " at point " + std::to_string(k) + " in " + SeqName(seq);
      if (static_cast<uint8_t>(fake_.console.At(info.lightColumn, info.row).ch) != LightOf(code))
        Fail("the light does not go with the code \"" + code + "\"" + at);
      const std::string& legend = ctx_.legends[k];
      if (fake_.console.TextAt(info.codeColumn + 5, info.row, static_cast<int>(legend.size())) !=
          legend)
        Fail("the legend is not shown" + at);
      // What a point shows until its next display: the code of an earlier state.
      bool allowed = code == CodeOf(seq);
      if (seq == SS::Acknowledged) allowed = allowed || code == "AL" || code == "RN";
      if (seq != SS::Normal && repainted) allowed = allowed || code == "NO";
      if (!allowed) Fail("the code shows \"" + code + "\"" + at);
      if (code == CodeOf(seq)) {
        lagSinceUs_[i] = kNever;
      } else if (lagSinceUs_[i] == kNever) {
        lagSinceUs_[i] = pace;
      } else if (pace - lagSinceUs_[i] > kLongestLagUs) {
        Fail("the code has shown \"" + code + "\" for minutes" + at);
      }
    }
    CheckClockLine(pace, o);
  }

  // The clock line shows the date and time of the start of the pass. With every point at rest
  // a pass holds no display, so the key test is at its end, moments after its start.
  void CheckClockLine(uint64_t pace, const Observation& o) {
    for (SS seq : o.seq) {
      if (seq != SS::Normal) return;
    }
    const bool recent = (lastStepUs_ != kNever && pace - lastStepUs_ < kLongestLagUs) ||
                        (repaintUs_ != kNever && pace - repaintUs_ < kLongestLagUs);
    if (recent) return;
    const int dateColumn = case_.demo ? 19 : 22;
    const int timeColumn = case_.demo ? 57 : 59;
    const std::string line =
        fake_.console.TextAt(dateColumn, 21, 19) + " at " + fake_.console.TextAt(timeColumn, 21, 8);
    // The clock line's stamp read as a record's.
    const std::string asRecord = PadRight(ctx_.legends[1], 21) + " Status: *ALARM on " + line;
    Record record;
    std::string error;
    if (!ParseRecord(asRecord, false, ctx_.legends, record, error) ||
        record.minute > o.wallMinute || record.minute < o.wallMinute - 2)
      Fail("the clock line shows \"" + line + "\"");
  }

  void CheckBounds(uint64_t now) {
    if (keyboard_.Buffered() > kMostBufferedKeys)
      Fail(std::to_string(keyboard_.Buffered()) + " keys wait in the keyboard buffer");
    const uint64_t day = now / kDay;
    if (day != heapDay_) {
      EndHeapDay();
      heapDay_ = day;
    }
    // Sampled with no key scripted: the run's own key script comes and goes with the keys.
    if (keyboard_.Scripted() > 0) return;
    const HeapUse heap = HeapNow();
    dayPeak_.bytes = std::max(dayPeak_.bytes, heap.bytes);
    dayPeak_.blocks = std::max(dayPeak_.blocks, heap.blocks);
  }

  void EndHeapDay() {
    if (firstDayPeak_.bytes == 0) {
      firstDayPeak_ = dayPeak_;
    } else {
      laterPeak_.bytes = std::max(laterPeak_.bytes, dayPeak_.bytes);
      laterPeak_.blocks = std::max(laterPeak_.blocks, dayPeak_.blocks);
      if (dayPeak_.bytes > firstDayPeak_.bytes + kHeapSlackBytes ||
          dayPeak_.blocks > firstDayPeak_.blocks + kHeapSlackBlocks)
        Fail("the heap grew: " + std::to_string(dayPeak_.bytes) + " bytes in " +
             std::to_string(dayPeak_.blocks) + " blocks on day " + std::to_string(heapDay_ + 1) +
             ", " + std::to_string(firstDayPeak_.bytes) + " in " +
             std::to_string(firstDayPeak_.blocks) + " on the first");
    }
    dayPeak_ = HeapUse{0, 0};
  }

  void FinalChecks() {
    try {
      EndHeapDay();
      // The file as a whole is what the run read of it, line by line.
      const std::string whole = fake_.dir.Read("EVENT.DAT");
      if (whole.size() != fileOffset_ || Fnv(kFnvStart, whole) != fileHash_)
        Fail("EVENT.DAT changed behind its last line");
      // A run long enough to mean something did each thing.
      if (endUs_ >= kDay && (file_.counts[1] == 0 || file_.counts[3] == 0 || keysTyped_ == 0))
        Fail("the run recorded no alarm cycle");
    } catch (const SoakStop&) {
    }
  }

  void Note(const std::string& what) {
    if (!result_.ok) return;
    result_.ok = false;
    const uint64_t now = fake_.clock.NowUs();
    LocalDateTime wall = fake_.clock.LocalNow();
    char when[96];
    std::snprintf(
        when, sizeof when, "day %.3f (virtual %llu us), wall %04d-%02d-%02d %02d:%02d:%02d",
        static_cast<double>(now) / static_cast<double>(kDay), static_cast<unsigned long long>(now),
        wall.year, wall.month, wall.day, wall.hour, wall.minute, wall.second);
    std::ostringstream out;
    out << case_.name << " with seed " << seed_ << " (" << styles_ << "): " << what << "\n  at "
        << when << ", key tests " << tests_ << ", handled point " << ctx_.handledPoint << "\n"
        << "  printer on " << ctx_.settings.printerOn << " (fault " << printer_.fault
        << "), file on " << ctx_.settings.fileOn << " (fault " << files_.writeFault
        << "), recorder mode " << ctx_.run.recorderMode << "\n";
    for (int k = 1; k <= 8; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      out << "  point " << k << ": before " << SeqName(previous_.seq[i]) << "/"
          << static_cast<int>(previous_.ev[i]) << ", now " << SeqName(ctx_.points[k].sequenceState)
          << "/" << static_cast<int>(ctx_.points[k].eventState) << ", contact "
          << (case_.demo ? ctx_.demo[i].demoContact : inputs_.atTrigger[i]) << "\n";
    }
    const std::string file = fake_.dir.Read("EVENT.DAT");
    size_t tail = file.size();
    for (int lines = 0; lines < 6 && tail > 0; ++lines) tail = file.rfind('\n', tail - 2);
    out << "  EVENT.DAT ends:\n" << file.substr(tail == std::string::npos ? 0 : tail + 1);
    out << fake_.Dump();
    result_.failure = out.str();
  }

  [[noreturn]] void Fail(const std::string& what) {
    Note(what);
    throw SoakStop{};
  }

  std::string Summary(double seconds) {
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "%s, seed %llu, %s: %.2f days simulated in %.1f s (%.0f key tests; %.1f%% of the time "
        "skipped in %llu quiet stretches)\n"
        "  contacts changed %llu times (%llu chatters), %llu keys typed (%llu bursts, %llu "
        "holds)\n"
        "  filed %llu ALARM, %llu ACKNOWLEDGED, %llu RETURN; printed %llu, %llu, %llu\n"
        "  %llu printer and %llu disk faults, %llu clock steps; %llu speaker changes\n"
        "  heap peak: %lld bytes in %lld blocks on the first day, %lld bytes in %lld blocks "
        "after",
        case_.name, static_cast<unsigned long long>(seed_), styles_.c_str(), result_.days, seconds,
        static_cast<double>(tests_),
        100.0 * static_cast<double>(skippedUs_) /
            static_cast<double>(std::max<uint64_t>(fake_.clock.NowUs(), 1)),
        static_cast<unsigned long long>(skips_), static_cast<unsigned long long>(contactChanges_),
        static_cast<unsigned long long>(chatters_), static_cast<unsigned long long>(keysTyped_),
        static_cast<unsigned long long>(bursts_), static_cast<unsigned long long>(holds_),
        static_cast<unsigned long long>(file_.counts[1]),
        static_cast<unsigned long long>(file_.counts[2]),
        static_cast<unsigned long long>(file_.counts[3]),
        static_cast<unsigned long long>(printed_.counts[1]),
        static_cast<unsigned long long>(printed_.counts[2]),
        static_cast<unsigned long long>(printed_.counts[3]),
        static_cast<unsigned long long>(printerFaults_),
        static_cast<unsigned long long>(fileFaults_), static_cast<unsigned long long>(clockSteps_),
        static_cast<unsigned long long>(sink_.changes), static_cast<long long>(firstDayPeak_.bytes),
        static_cast<long long>(firstDayPeak_.blocks), static_cast<long long>(laterPeak_.bytes),
        static_cast<long long>(laterPeak_.blocks));
    return text;
  }

  const SoakCase case_;
  const std::chrono::steady_clock::duration budget_;
  std::chrono::steady_clock::time_point deadline_;
  const uint64_t seed_;
  std::mt19937_64 random_;
  uint64_t endUs_;

  fake::FakePlatform fake_;
  SoakKeyboard keyboard_{fake_.clock, [this] { OnKeyTest(); }};
  CountingSink sink_;
  Speaker speaker_{fake_.clock, sink_};
  fake::ScriptedFiles& files_;
  SwitchedPrinter printer_;
  SoakContacts inputs_;
  EmulatedGamePort gamePort_{fake_.clock, inputs_};
  Platform platform_{fake_.clock, fake_.console, keyboard_, speaker_,
                     files_,      printer_,      gamePort_, NoSupervisor()};
  Context ctx_{platform_};

  std::string styles_;
  bool scanning_ = false;
  std::multimap<uint64_t, WorldEvent> world_;
  std::array<bool, 8> contact_{};
  std::array<int, 8> chatterLeft_{};
  uint64_t ackDueUs_ = kNever, resetDueUs_ = kNever, printerDueUs_ = kNever, fileDueUs_ = kNever;

  Observation previous_;
  RecordStream file_{"EVENT.DAT", false, {}, 0, -1, false, {}, {}, {}};
  RecordStream printed_{"the printer", true, {}, 0, -1, false, {}, {}, {}};
  uint64_t appendsSeen_ = 0;
  size_t fileOffset_ = 0;
  uint64_t fileHash_ = kFnvStart;
  std::string readBuffer_;
  uint64_t repaintUs_ = kNever;
  uint64_t lastStepUs_ = kNever;
  std::array<uint64_t, 8> lagSinceUs_{kNever, kNever, kNever, kNever,
                                      kNever, kNever, kNever, kNever};
  uint64_t heapDay_ = 0;
  HeapUse dayPeak_{0, 0}, firstDayPeak_{0, 0}, laterPeak_{0, 0};

  uint64_t tests_ = 0, skips_ = 0, skippedUs_ = 0;
  uint64_t contactChanges_ = 0, chatters_ = 0, keysTyped_ = 0, bursts_ = 0, holds_ = 0;
  uint64_t printerFaults_ = 0, fileFaults_ = 0, clockSteps_ = 0;

  SoakResult result_;
};

}  // namespace

SoakResult RunSoak(const SoakCase& soakCase, uint64_t seed, double days, double seconds) {
  auto soak = std::make_unique<Soak>(soakCase, seed, days, seconds);
  return soak->Run();
}

}  // namespace zuduzer::soak
