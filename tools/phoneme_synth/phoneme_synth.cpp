// Makes the speech synthesizer's sample store: each phoneme is synthesized by a small formant
// synthesizer (a glottal pulse train through parallel formant resonators, filtered noise for
// hiss, closure and burst for stops) and clipped to one bit, 4600 bits per phoneme at 38000
// bits per second. Clipped speech stays intelligible only when its high frequencies are raised
// before the clipping, so the formants are set to nearly equal levels (F2 close to F1) rather
// than falling off as in a voice. A pitch of 38000 * 14 / 4600 Hz puts exactly 14 periods in a
// block, so a voiced block repeats without a jump. Deterministic: the same bytes on every build.
//
//   phoneme_synth --out FILE          the 20125-byte store
//   phoneme_synth --cpp FILE          the store as the C++ source the program builds in
//   phoneme_synth --wav FILE TEXT     TEXT (a phoneme string such as "S-EH-V-EH-N") as a WAV of
//                                     what the program plays
//   phoneme_synth --stats             the share of all-0 and all-255 bytes per block
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_filter.hpp"
#include "platform/speaker_renderer.hpp"
#include "platform/wav_format.hpp"
#include "sound/speech/phoneme_table.hpp"
#include "sound/speech/sample_store.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBitRate = 38000;
constexpr int kBlockBytes = zuduzer::phonemeBlockSize;
constexpr int kBlockBits = kBlockBytes * 8;
constexpr int kPitchPeriodsPerBlock = 14;  // the voice repeats exactly from block to block
constexpr double kPitchHz = double(kBitRate) * kPitchPeriodsPerBlock / kBlockBits;
using zuduzer::kBitPlayOrder;

int Ms(double ms) {
  return static_cast<int>(std::lround(ms * kBitRate / 1000.0));
}

// Two-pole resonator in the classic formant-synthesizer form.
struct Resonator {
  double a = 1, b = 0, c = 0, y1 = 0, y2 = 0;
  void Set(double hz, double bw) {
    double t = 1.0 / kBitRate;
    c = -std::exp(-2 * kPi * bw * t);
    b = 2 * std::exp(-kPi * bw * t) * std::cos(2 * kPi * hz * t);
    a = 1 - b - c;
  }
  // The gain at the centre frequency, to set a formant's level in a parallel bank.
  double PeakGain(double hz) const {
    double w = 2 * kPi * hz / kBitRate;
    double re = 1 - b * std::cos(w) - c * std::cos(2 * w);
    double im = b * std::sin(w) + c * std::sin(2 * w);
    return a / std::sqrt(re * re + im * im);
  }
  double Step(double x) {
    double y = a * x + b * y1 + c * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The matching anti-resonator (a pair of zeros), for the nasal murmur.
struct AntiResonator {
  double a = 1, b = 0, c = 0, x1 = 0, x2 = 0;
  void Set(double hz, double bw) {
    Resonator r;
    r.Set(hz, bw);
    a = 1 / r.a;
    b = -r.b / r.a;
    c = -r.c / r.a;
  }
  double Step(double x) {
    double y = a * x + b * x1 + c * x2;
    x2 = x1;
    x1 = x;
    return y;
  }
};

using zuduzer::ButterworthSection;
using Pass = ButterworthSection::Pass;

// A fixed-seed noise source, uniform in [-1, 1).
struct Noise {
  uint32_t state;
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

// Frequencies and bandwidths of the first three formants, and the fourth's frequency; the
// fifth is fixed.
struct Formants {
  double f1 = 500, f2 = 1500, f3 = 2500;
  double b1 = 70, b2 = 100, b3 = 150;
  double f4 = 3300, b4 = 250;
};

// One stretch of a phoneme. Its formants move from `formants` to `glideTo` (when set) over the
// stretch, and its loudness from `level` to `levelEnd`: level 1 is the clipped signal itself,
// a lower level the same bits made quieter by noise shaping (the fast toggling that carries
// the difference lies above what the speaker's smoothing passes).
// How many times a voice is raised by 6 dB per octave before the clipping: the source falls by
// 12 dB per octave, so four raisings leave the upper formants above the first, as they must
// be to decide the zero crossings.
constexpr double kEmphasis = 4;
// The hiss beside the voice, against the voice's level.
constexpr double kFricScale = 0.1;
struct Segment {
  double ms = 121.05;  // a stretch longer than the block ends with it
  bool silent = false;
  double pulseMs = 0;     // above 0: a pulse this long per pitch period only, a quiet voice bar
  double voice = 0;       // glottal source into the formants
  double aspiration = 0;  // noise into the formants
  double frication = 0;   // band-filtered noise beside the formants
  Formants formants;
  bool glides = false;
  Formants glideTo;
  double fricLowHz = 3000, fricHighHz = 9000;
  double nasalZeroHz = 0;       // 0: no nasal anti-resonance
  double voicedNoiseDip = 1;    // noise gain in the open half of each pitch period (voiced hiss)
  double emphasis = kEmphasis;  // how many times the voice is raised by 6 dB per octave
  double level = 1, levelEnd = -1;  // levelEnd -1: as level
};

struct Phoneme {
  std::string_view name;
  std::vector<Segment> segments;
};

Formants F(double f1, double f2, double f3, double b1 = 70, double b2 = 100, double b3 = 150) {
  return {f1, f2, f3, b1, b2, b3};
}

Formants WithF4(Formants f, double f4, double b4 = 250) {
  f.f4 = f4;
  f.b4 = b4;
  return f;
}

Segment Vowel(Formants f) {
  Segment s;
  s.voice = 1;
  s.formants = f;
  return s;
}

Segment Emphasis(Segment s, double emphasis) {
  s.emphasis = emphasis;
  return s;
}

// A back vowel or sonorant, dominated by its low formants, takes less raising.
Segment Low(Segment s) {
  s.emphasis = kEmphasis - 1;
  return s;
}

Segment Glide(Formants from, Formants to, double ms = 121.05) {
  Segment s = Vowel(from);
  s.glides = true;
  s.glideTo = to;
  s.ms = ms;
  return s;
}

Segment Hiss(double lowHz, double highHz, double ms = 121.05, double level = 1) {
  Segment s;
  s.frication = 1;
  s.fricLowHz = lowHz;
  s.fricHighHz = highHz;
  s.ms = ms;
  s.level = level;
  return s;
}

// Hiss with a buzz: the noise (of the given level against the voice) gives way to the voice in
// the first half of each pitch period.
Segment VoicedHiss(double lowHz, double highHz, double dip, Formants f, double hissLevel) {
  Segment s = Hiss(lowHz, highHz);
  s.frication = hissLevel;
  s.voice = 1;
  s.formants = f;
  s.voicedNoiseDip = dip;
  return s;
}

Segment Quiet(Segment s, double level) {
  s.level = level;
  return s;
}

Segment Closure(double ms) {
  Segment s;
  s.silent = true;
  s.ms = ms;
  return s;
}

// The murmur of the voice behind a closed mouth: low, quiet, without raising.
Segment VoiceBar(double ms, double pulseMs = 0.5) {
  Segment s;
  s.pulseMs = pulseMs;
  s.ms = ms;
  return s;
}

Segment Aspiration(Formants from, Formants to, double ms, double level) {
  Segment s;
  s.aspiration = 1;
  s.formants = from;
  s.glides = true;
  s.glideTo = to;
  s.ms = ms;
  s.level = level;
  return s;
}

Segment Burst(double lowHz, double highHz, double ms, double level = 1) {
  return Hiss(lowHz, highHz, ms, level);
}

Formants Between(const Formants& a, const Formants& b, double t) {
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.f1, b.f1), mix(a.f2, b.f2), mix(a.f3, b.f3), mix(a.b1, b.b1),
          mix(a.b2, b.b2), mix(a.b3, b.b3), mix(a.f4, b.f4), mix(a.b4, b.b4)};
}

// The middle of the vowel space: consonant transitions head here, and vowels open from and
// close towards it, so that blocks join without a jump whatever their order.
const Formants kOnset = F(500, 1400, 2450);

// A vowel block: a short glide in from the middle, the vowel (moving from `from` to `to` for a
// diphthong), and a short glide back out.
std::vector<Segment> VowelBlock(Formants from, Formants to, double emphasis = kEmphasis) {
  constexpr double kEdgeMs = 20;
  constexpr double kEdgeShare = 0.5;  // how far towards the middle a vowel opens and closes
  std::vector<Segment> s = {Glide(Between(from, kOnset, kEdgeShare), from, kEdgeMs),
                            Glide(from, to, 121.05 - 2 * kEdgeMs),
                            Glide(to, Between(to, kOnset, kEdgeShare))};
  for (Segment& x : s) x.emphasis = emphasis;
  return s;
}
std::vector<Segment> VowelBlock(Formants f, double emphasis = kEmphasis) {
  return VowelBlock(f, f, emphasis);
}

Segment Nasal(Formants f, double zeroHz) {
  Segment s = Vowel(f);
  s.nasalZeroHz = zeroHz;
  s.emphasis = kEmphasis - 1;
  return s;
}

// Formants of American English: U, AW and AE adult male averages, the others (and M, N, R)
// measured from espeak-ng en-us, the voice the tuning is checked against.
const Formants kU = F(440, 1020, 2240);
// A (as in "ate") stays near EH: the EE after it does the closing.
const Formants kA = F(575, 1750, 2560), kAEnd = F(515, 1790, 2540);
const Formants kAW = F(570, 840, 2410);
const Formants kAH = F(740, 1200, 2620);
const Formants kUH = F(620, 1250, 2600);
const Formants kAE = F(660, 1720, 2410);
const Formants kOH = F(530, 1000, 2500), kOHEnd = F(430, 850, 2500);
const Formants kEH = F(575, 1750, 2560);
const Formants kOO = F(340, 1350, 2220), kOOEnd = F(330, 1050, 2220);
const Formants kIH = F(400, 1900, 2570);
// EE rises from near IH, as it does after R and as the close of A and of I; its fourth formant
// stands higher than the other vowels' (espeak-ng's lies near 3420 Hz).
const Formants kEEStart = WithF4(F(430, 1850, 2550), 3400, 150),
               kEE = WithF4(F(285, 2280, 2810), 3450, 150);
const Formants kW = F(290, 610, 2150, 50, 80, 60);
const Formants kY = F(260, 2070, 3020, 40, 250, 500);
const Formants kR = F(350, 1150, 1550, 70, 100, 80);
const Formants kREnd = F(450, 1350, 2200, 70, 100, 120);
const Formants kL = F(310, 1050, 2880, 50, 100, 280);
const Formants kM = F(270, 1100, 2300, 60, 300, 300);
const Formants kN = F(360, 1800, 2540, 60, 300, 300);
const Formants kNeutral = F(500, 1500, 2500, 120, 150, 200);
// Where the formants point at a closure's release (the loci of lips, gum ridge and velum).
const Formants kLabial = F(250, 800, 2200);
const Formants kAlveolar = F(300, 1800, 2700);
const Formants kVelar = F(300, 2000, 2200);
const Formants kVoicedFric = F(300, 1200, 2400, 80, 200, 300);

std::vector<Phoneme> Phonemes() {
  return {
      {"U", VowelBlock(kU)},
      {"A", VowelBlock(kA, kAEnd, 2.5)},
      {" ", {Closure(121.05)}},
      {"B",
       {VoiceBar(55), Burst(200, 2000, 3, 0.6), Low(Glide(kLabial, kOnset, 45)),
        Low(Vowel(kOnset))}},
      {"D",
       {VoiceBar(35, 2), Burst(2500, 8000, 6), Aspiration(kAlveolar, kOnset, 45, 1),
        Glide(Between(kAlveolar, kOnset, 0.4), kOnset, 30), Vowel(kOnset)}},
      {"G", {VoiceBar(55), Burst(1500, 3000, 6, 0.8), Glide(kVelar, kOnset, 45), Vowel(kOnset)}},
      {"J", {VoiceBar(40), Burst(2000, 6000, 4), VoicedHiss(1800, 4500, 0.2, kVoicedFric, 7)}},
      {"P",
       {Closure(60), Burst(300, 6000, 4), Aspiration(kLabial, kOnset, 20, 1),
        Low(Glide(kLabial, kOnset, 37))}},
      {"T",
       {Closure(50), Burst(3500, 9000, 8), Hiss(2000, 8000, 40, 0.5),
        Aspiration(kAlveolar, kOnset, 55, 0.55)}},
      {"K", {Closure(60), Burst(1700, 2600, 10), Aspiration(kVelar, kOnset, 50, 1)}},
      {"W", {Low(Vowel(kW)), Low(Glide(kW, kOnset, 40))}},
      {"Y", {Vowel(kY), Glide(kY, kOnset, 40)}},
      {"R", {Low(Glide(kR, kR, 50)), Low(Glide(kR, kREnd))}},
      {"L", {Low(Vowel(kL))}},
      {"M", {Emphasis(Glide(kOnset, kLabial, 25), 2), Nasal(kM, 1000)}},
      {"N", {Emphasis(Glide(kOnset, kAlveolar, 25), 2), Emphasis(Nasal(kN, 1800), 2.6)}},
      {"S", {Hiss(4400, 7000)}},
      {"V", {Quiet(VoicedHiss(1200, 12000, 0.2, kVoicedFric, 0.075), 0.3)}},
      {"F", {Hiss(1000, 9000, 121.05, 0.4)}},
      {"H", {Aspiration(kNeutral, kNeutral, 121.05, 0.5)}},
      {"Z", {VoicedHiss(3800, 9000, 0.2, kVoicedFric, 0.135)}},
      {"AW", VowelBlock(kAW, kEmphasis - 1)},
      {"AH", VowelBlock(kAH)},
      {"UH", VowelBlock(kUH)},
      {"AE", VowelBlock(kAE, 2.5)},
      {"OH", VowelBlock(kOH, kOHEnd, kEmphasis - 1)},
      {"EH", VowelBlock(kEH, 2.5)},
      {"OO", VowelBlock(kOO, kOOEnd, 2.9)},
      {"IH", VowelBlock(kIH, 2.5)},
      {"EE", VowelBlock(kEEStart, kEE, 2.5)},
      {"WH", {Aspiration(kW, kW, 35, 0.5), Vowel(kW), Glide(kW, kOnset, 40)}},
      {"SH", {Hiss(1800, 4500)}},
      {"TZ", {Closure(4), Burst(3500, 9000, 4), Hiss(3500, 9000)}},
      {"TH", {Hiss(2000, 9000, 121.05, 0.2)}},
      {"ZH", {VoicedHiss(1800, 4500, 0.6, kVoicedFric, 60)}},
  };
}

// The phase of the pitch period at sample n: exactly 14 periods per block.
double PitchPhase(long n) {
  long m = ((n * kPitchPeriodsPerBlock) % kBlockBits + kBlockBits) % kBlockBits;
  return static_cast<double>(m) / kBlockBits;
}

// Synthesizes one phoneme as 4600 bits in play order.
std::vector<uint8_t> SynthesizeBits(const Phoneme& p, uint32_t seed) {
  std::vector<int> starts, ends;
  int at = 0;
  for (const Segment& s : p.segments) {
    starts.push_back(at);
    at = std::min(kBlockBits, at + Ms(s.ms));
    ends.push_back(at);
  }
  ends.back() = kBlockBits;

  Noise noise{seed};
  std::array<Resonator, 5> formant;
  formant[4].Set(3750, 200);
  AntiResonator nasalZero;
  ButterworthSection fricHigh, fricHigh2, fricLow, fricLow2;
  std::vector<uint8_t> bits(kBlockBits, 0);
  double glottal1 = 0, glottal2 = 0;
  std::array<double, 6> raisedLast{};
  double shaped1 = 0, shaped2 = 0, shapedOut = 0;
  const double glottalPole = std::exp(-2 * kPi * 150.0 / kBitRate);

  // A warm-up of one block in the first segment's settings brings the filters to their steady
  // state, so a steady phoneme repeats seamlessly.
  const int warmUp = kBlockBits;
  size_t current = static_cast<size_t>(-1);
  double lastPhase = 1;
  for (int n = -warmUp; n < kBlockBits; ++n) {
    size_t index = 0;
    while (n >= ends[index]) ++index;
    const Segment& s = p.segments[index];
    const double t =
        n < 0 ? 0.0 : double(n - starts[index]) / std::max(1, ends[index] - starts[index]);
    if (index != current) {
      current = index;
      if (s.nasalZeroHz > 0) nasalZero.Set(s.nasalZeroHz, 200);
      fricHigh.SetCutoff(Pass::High, s.fricLowHz, kBitRate);
      fricHigh2.SetCutoff(Pass::High, s.fricLowHz, kBitRate);
      fricLow.SetCutoff(Pass::Low, s.fricHighHz, kBitRate);
      fricLow2.SetCutoff(Pass::Low, s.fricHighHz, kBitRate);
    }
    if (index != current || (s.glides && n % 32 == 0) || n == -warmUp) {
      Formants f = s.glides ? Between(s.formants, s.glideTo, t) : s.formants;
      formant[0].Set(f.f1, f.b1);
      formant[1].Set(f.f2, f.b2);
      formant[2].Set(f.f3, f.b3);
      formant[3].Set(f.f4, f.b4);
    }
    double phase = PitchPhase(n);
    // The glottal source: a pulse at each closure, falling off by 12 dB per octave.
    double pulse = phase < lastPhase ? 300 * s.voice : 0.0;
    lastPhase = phase;
    glottal1 = (1 - glottalPole) * pulse + glottalPole * glottal1;
    glottal2 = (1 - glottalPole) * glottal1 + glottalPole * glottal2;
    double white = noise.Next();
    double excitation = glottal2 + white * s.aspiration * 0.05;
    for (Resonator& r : formant) excitation = r.Step(excitation);
    double voiced = excitation;
    // Raising the voice before the clipping keeps the upper formants in the bits.
    for (int k = 0; k < s.emphasis; ++k) {
      double d = voiced - 0.97 * std::min(1.0, s.emphasis - k) * raisedLast[k];
      raisedLast[k] = voiced;
      voiced = d;
    }
    if (s.nasalZeroHz > 0) voiced = nasalZero.Step(voiced) * 0.5;
    double open = phase < 0.5 && s.voice > 0 ? s.voicedNoiseDip : 1.0;
    double hiss = fricLow2.Step(fricLow.Step(fricHigh2.Step(fricHigh.Step(white))));
    // Each raising leaves the voice about a third as loud in the hiss's range.
    double mix = voiced + hiss * s.frication * open * kFricScale * std::pow(0.3, s.emphasis);
    double level = s.levelEnd < 0 ? s.level : s.level + (s.levelEnd - s.level) * t;
    double clipped = mix > 0 ? 1.0 : -1.0;
    // Second-order noise shaping of the clipped signal at the wanted level.
    double wanted = s.silent ? -1.0 : level < 1 ? level * clipped : clipped;
    shaped1 += wanted - shapedOut;
    shaped2 += shaped1 - shapedOut;
    shapedOut = level < 1 ? (shaped2 > 0 ? 1.0 : -1.0) : wanted;
    if (level >= 1 || s.silent) shaped1 = shaped2 = 0;
    if (n < 0) continue;
    bits[n] = shapedOut > 0 ? 1 : 0;
    if (s.pulseMs > 0) bits[n] = phase < s.pulseMs * 1e-3 * kPitchHz ? 1 : 0;
  }
  return bits;
}

// The rows every store must show; a store that breaks them is not written.
constexpr std::array<uint8_t, 8> kSStart = {7, 129, 240, 224, 240, 120, 62, 56};

void PackBlock(const std::vector<uint8_t>& bits, uint8_t* out) {
  for (int j = 0; j < kBlockBytes; ++j) {
    uint8_t byte = 0;
    for (int p = 0; p < 8; ++p)
      byte = static_cast<uint8_t>(byte | bits[8 * j + p] << kBitPlayOrder[p]);
    out[j] = byte;
  }
}

// Where phoneme k's block (from 0) starts in the store.
ptrdiff_t BlockAt(int k) {
  return static_cast<ptrdiff_t>(k) * kBlockBytes;
}

std::vector<uint8_t> MakeStore() {
  std::vector<Phoneme> phonemes = Phonemes();
  std::vector<uint8_t> store(zuduzer::kSampleStoreSize, 0);
  for (int k = 0; k < zuduzer::kPhonemeCount; ++k) {
    const Phoneme& p = phonemes[k];
    if (p.name != zuduzer::PhonemeTable[k]) {
      std::fprintf(stderr, "phoneme %d is %s, expected %s\n", k + 1, std::string(p.name).c_str(),
                   std::string(zuduzer::PhonemeTable[k]).c_str());
      std::exit(2);
    }
    uint8_t* block = store.data() + BlockAt(k);
    PackBlock(SynthesizeBits(p, 0x9E3779B9u ^ static_cast<uint32_t>(k * 7919 + 1)), block);
    // The murmur of M opens on a held-on speaker, the S on its own fixed hiss.
    if (p.name == "M") std::fill(block, block + 8, uint8_t{255});
    if (p.name == "S") std::copy(kSStart.begin(), kSStart.end(), block);
  }
  return store;
}

double SolidShare(const uint8_t* block) {
  int solid = 0;
  for (int j = 0; j < kBlockBytes; ++j) solid += block[j] == 0 || block[j] == 255;
  return static_cast<double>(solid) / kBlockBytes;
}

int IndexOf(std::string_view name) {
  for (int k = 0; k < zuduzer::kPhonemeCount; ++k) {
    if (zuduzer::PhonemeTable[k] == name) return k;
  }
  return -1;
}

bool CheckRows(const std::vector<uint8_t>& store) {
  bool ok = true;
  for (std::string_view name : {"M", "N", "L", "W", "OO", "OH", "AW", "B", "P"}) {
    double share = SolidShare(store.data() + BlockAt(IndexOf(name)));
    if (share < 0.60 || share > 0.85) {
      std::fprintf(stderr, "%s: %.1f %% solid bytes, wanted 60 to 85\n", std::string(name).c_str(),
                   share * 100);
      ok = false;
    }
  }
  for (std::string_view name : {"S", "F", "ZH", "TZ", "SH"}) {
    double share = SolidShare(store.data() + BlockAt(IndexOf(name)));
    if (share > 0.08) {
      std::fprintf(stderr, "%s: %.1f %% solid bytes, wanted at most 8\n", std::string(name).c_str(),
                   share * 100);
      ok = false;
    }
  }
  const uint8_t* pause = store.data() + BlockAt(zuduzer::kPauseEntry - 1);
  if (std::any_of(pause, pause + kBlockBytes, [](uint8_t b) { return b != 0; })) {
    std::fprintf(stderr, "the pause block is not silent\n");
    ok = false;
  }
  return ok;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string CppSource(const std::vector<uint8_t>& store) {
  std::string s =
      "// Made by tools/phoneme_synth (phoneme_synth --cpp): do not edit.\n"
      "#include \"sound/speech/sample_store.hpp\"\n\n"
      "namespace zuduzer {\n\n"
      "// clang-format off\n"
      "const std::array<uint8_t, kSampleStoreSize> SampleStore = {\n";
  for (int k = 0; k < zuduzer::kPhonemeCount; ++k) {
    s += "    // " + std::to_string(k + 1) + " \"" + std::string(zuduzer::PhonemeTable[k]) + "\"\n";
    for (int j = 0; j < kBlockBytes; j += 16) {
      s += "   ";
      for (int i = j; i < std::min(j + 16, kBlockBytes); ++i) {
        s += " " + std::to_string(store[k * kBlockBytes + i]) + ",";
      }
      s += "\n";
    }
  }
  s += "};\n// clang-format on\n\n}  // namespace zuduzer\n";
  return s;
}

// The bits of a phoneme string in play order, split as the program splits it.
std::vector<uint8_t> SayBits(const std::vector<uint8_t>& store, std::string_view text) {
  std::vector<uint8_t> bits;
  auto say = [&](std::string name) {
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "I") {
      std::vector<uint8_t> ah = SayBits(store, "AH-EE");
      bits.insert(bits.end(), ah.begin(), ah.end());
      return;
    }
    int k = IndexOf(name);
    if (k < 0) return;
    for (int j = 0; j < kBlockBytes; ++j) {
      for (int p = 0; p < 8; ++p)
        bits.push_back((store[k * kBlockBytes + j] >> kBitPlayOrder[p]) & 1);
    }
  };
  std::string pending;
  for (char ch : text) {
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      pending += ch;
      continue;
    }
    if (!pending.empty()) say(pending);
    pending.clear();
    if (ch == ' ') say(" ");
  }
  if (!pending.empty()) say(pending);
  return bits;
}

// The speaker's sound of the bits as the program plays them, with 0.2 s of quiet after, as a
// 48 kHz WAV file.
std::string RenderWav(const std::vector<uint8_t>& bits) {
  std::vector<float> samples = zuduzer::RenderDataLine(bits, kBitRate, 200000);
  std::vector<uint8_t> pcm;
  zuduzer::AppendPcm16(samples, pcm);
  auto header = zuduzer::WavHeader(zuduzer::kAudioSampleRate, pcm.size());
  std::string wav(header.begin(), header.end());
  wav.append(pcm.begin(), pcm.end());
  return wav;
}

int Usage() {
  std::fprintf(stderr,
               "usage: phoneme_synth --out FILE | --cpp FILE | --stats | --wav FILE TEXT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string_view command = argv[1];
  std::vector<uint8_t> store = MakeStore();
  if (command == "--stats") {
    for (int k = 0; k < zuduzer::kPhonemeCount; ++k) {
      std::printf("%2d %-2s %5.1f %%\n", k + 1, std::string(zuduzer::PhonemeTable[k]).c_str(),
                  SolidShare(store.data() + BlockAt(k)) * 100);
    }
    return CheckRows(store) ? 0 : 1;
  }
  if (command == "--wav" && argc == 4) {
    WriteBytes(argv[2], RenderWav(SayBits(store, argv[3])));
    return 0;
  }
  if (!CheckRows(store)) return 1;
  if (command == "--out" && argc == 3) {
    WriteBytes(argv[2], std::string(store.begin(), store.end()));
    return 0;
  }
  if (command == "--cpp" && argc == 3) {
    WriteBytes(argv[2], CppSource(store));
    return 0;
  }
  return Usage();
}
