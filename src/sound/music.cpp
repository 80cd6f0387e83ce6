#include "sound/music.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "context.hpp"
#include "platform/program_exit.hpp"

namespace zuduzer {
namespace {

constexpr size_t kMaxTuneLength = 255;
constexpr int kMaxNumber = 32767;  // digit runs and times stay within 16 bits
constexpr int kSharpOffset = 60;

uint16_t RoundHz(double hz) {
  return static_cast<uint16_t>(std::floor(hz + 0.5));
}

// Walks a tune; every command reads its own digits and dots.
class TunePlayer {
 public:
  TunePlayer(Context& ctx, std::string_view tune)
      : ctx_(ctx), m_(ctx.music), tune_(tune.substr(0, kMaxTuneLength)) {}

  void Play() {
    while (p_ < tune_.size()) Step();
    ctx_.platform.speaker.ToneOff();
  }

 private:
  char Upper(size_t at) const {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(tune_[at])));
  }
  bool IsDigit(size_t at) const {
    return at < tune_.size() && std::isdigit(static_cast<unsigned char>(tune_[at]));
  }
  int ReadNumber() {
    int value = 0;
    while (IsDigit(p_)) value = std::min(kMaxNumber, value * 10 + (tune_[p_++] - '0'));
    return value;
  }
  // Each dot makes the time scale half as long again.
  int ReadDots() {
    int scale = 1000;
    while (p_ < tune_.size() && tune_[p_] == '.') {
      scale = std::min(1'000'000'000, scale + scale / 2);
      ++p_;
    }
    return scale;
  }

  void Step() {
    char c = Upper(p_++);
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
        Note(c);
        break;
      case 'L': {
        int length = ReadNumber();
        m_.musicLength = static_cast<int16_t>(length >= 1 && length <= 64 ? length : 4);
        break;
      }
      case 'M':
        if (p_ < tune_.size()) {
          char style = Upper(p_++);
          if (style == 'S') m_.musicArticulation = 6;
          if (style == 'N') m_.musicArticulation = 7;
          if (style == 'L') m_.musicArticulation = 8;
        }
        break;
      case 'O': {
        int octave = ReadNumber();
        m_.musicOctave = static_cast<int16_t>(octave <= 7 ? octave : 3);
        break;
      }
      case 'P':
        Rest();
        break;
      case 'T': {
        int tempo = ReadNumber();
        m_.musicTempo = static_cast<int16_t>(tempo >= 32 && tempo <= 255 ? tempo : 120);
        break;
      }
      default:
        break;  // no command: skipped
    }
  }

  void Note(char letter) {
    int index = 7 * m_.musicOctave + (letter - 'A' + 1);
    if (letter == 'A' || letter == 'B') index += 7;  // A and B lie above C in the octave
    if (p_ < tune_.size() && (tune_[p_] == '#' || tune_[p_] == '+')) {
      index += kSharpOffset;
      ++p_;
    } else if (p_ < tune_.size() && tune_[p_] == '-') {
      index += kSharpOffset - 1;  // the sharp of the note below
      ++p_;
    }
    int length = ReadNumber();
    if (length == 0) length = m_.musicLength;
    int scale = ReadDots();

    int wholeMs = Clamp(std::round(double(scale) / m_.musicTempo / length * 240));
    int soundingMs = Clamp(std::round(m_.musicArticulation * double(wholeMs) / 8));
    int gapMs = wholeMs - soundingMs;
    ctx_.platform.speaker.Tone(m_.frequencies[static_cast<size_t>(index)]);
    Wait(soundingMs);
    if (gapMs != 0) {
      ctx_.platform.speaker.ToneOff();
      Wait(gapMs);
    }
    TakeKey();
  }

  void Rest() {
    ctx_.platform.speaker.ToneOff();
    int length = ReadNumber();
    if (length < 1 || length > 64) length = m_.musicLength;
    int scale = ReadDots();
    // Whole-number quotients, as the tune player has always counted them.
    const int perWhole = 240 / length;
    const int perBeat = scale / m_.musicTempo;
    Wait(Clamp(double(perWhole) * double(perBeat)));
  }

  // One waiting key per note; Ctrl-C ends the program with the speaker silent.
  void TakeKey() {
    uint64_t before = ctx_.platform.clock.NowUs();
    bool waiting = ctx_.platform.keyboard.KeyPressed();
    keyTestUs_ += ctx_.platform.clock.NowUs() - before;
    if (!waiting) return;
    if (ctx_.platform.keyboard.ReadKey() == kKeyCtrlC) {
      ctx_.platform.speaker.ToneOff();
      EndProgram(0);
    }
  }

  // The key test may yield for up to a millisecond; that time is taken off the next wait, so
  // that short notes keep their rhythm. A long stall is not made up.
  void Wait(int ms) {
    keyTestUs_ = std::min<uint64_t>(keyTestUs_, 2000);
    int owedMs = std::min(ms, static_cast<int>(keyTestUs_ / 1000));
    keyTestUs_ -= static_cast<uint64_t>(owedMs) * 1000;
    ctx_.platform.clock.DelayMs(ms - owedMs);
  }

  static int Clamp(double ms) { return static_cast<int>(std::clamp(ms, 0.0, double(kMaxNumber))); }

  Context& ctx_;
  MusicState& m_;
  std::string_view tune_;
  size_t p_ = 0;
  uint64_t keyTestUs_ = 0;
};

}  // namespace

void InitMusic(Context& ctx) {
  MusicState& m = ctx.music;
  m = MusicState{};
  // Repeated multiplication, as the table has always been built; the steps between the seven
  // naturals are 2, 1, 2, 2, 1, 2 semitones (A B C D E F G), and each sharp is one above.
  const double k = std::pow(2.0, 1.0 / 12);
  const int steps[7] = {0, 2, 1, 2, 2, 1, 2};
  double rowA = 27.5;
  // Row 8 holds only A and B: the A and B of octave 7 (the octave reads C to B upwards).
  for (int row = 0; row <= 8; ++row) {
    double hz = rowA;
    int notes = row < 8 ? 7 : 2;
    for (int j = 0; j < notes; ++j) {
      for (int s = 0; s < steps[j]; ++s) hz *= k;
      size_t index = size_t{7} * size_t(row) + size_t(j) + 1;
      m.frequencies[index] = RoundHz(hz);
      m.frequencies[index + kSharpOffset] = RoundHz(hz * k);
    }
    rowA *= 2;
  }
}

void PlayTune(Context& ctx, std::string_view tune) {
  TunePlayer(ctx, tune).Play();
}

}  // namespace zuduzer
