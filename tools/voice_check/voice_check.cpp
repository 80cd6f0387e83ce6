// A rough, objective stand-in for a listener: compares spoken words by their cepstra. Each
// word's WAV (16 kHz mono, 16 bit) becomes a track of mel-frequency cepstral coefficients
// (12 per 10 ms, mean removed so that a different "channel" such as clipping counts less),
// and two tracks are compared by dynamic time warping. A word that lies nearer to the right
// reference word than to every other one is "recognised".
//
//   voice_check --match A.wav ... -- B.wav ...   the distance of each A to each B; the A and
//                                                B files are taken as pairs in order
//   voice_check --trace A.wav B.wav              where along A the distance to B lies
//   voice_check --clip IN.wav OUT.wav            IN (38000 Hz) raised, clipped to one bit and
//                                                played on the speaker as the program plays
//                                                its speech (48 kHz)
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/speaker_renderer.hpp"
#include "platform/wav_format.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Wav {
  int rate = 0;
  std::vector<double> samples;  // -1 to 1
};

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Wav wav;
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
    std::fprintf(stderr, "%s: not a WAV file\n", path.c_str());
    std::exit(1);
  }
  size_t at = 12;
  int channels = 1, bits = 16;
  while (at + 8 <= s.size()) {
    std::string id = s.substr(at, 4);
    size_t size = Le(s, at + 4, 4);
    if (id == "fmt ") {
      channels = static_cast<int>(Le(s, at + 10, 2));
      wav.rate = static_cast<int>(Le(s, at + 12, 4));
      bits = static_cast<int>(Le(s, at + 22, 2));
    } else if (id == "data") {
      if (channels != 1 || bits != 16) {
        std::fprintf(stderr, "%s: wanted mono 16-bit\n", path.c_str());
        std::exit(1);
      }
      size = std::min(size, s.size() - at - 8);
      for (size_t i = 0; i + 1 < size; i += 2) {
        auto v = static_cast<int16_t>(Le(s, at + 8 + i, 2));
        wav.samples.push_back(v / 32768.0);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

void WriteWav(const std::string& path, const std::vector<float>& samples, int rate) {
  std::vector<uint8_t> pcm;
  zuduzer::AppendPcm16(samples, pcm);
  auto header = zuduzer::WavHeader(static_cast<uint32_t>(rate), pcm.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The best one-bit copy of a recording: raised by 6 dB per octave, clipped, and played on the
// speaker as the program plays its speech. Where the recording is 40 dB below its loudest the
// speaker stays off, as it does between words.
std::vector<float> ClipAndRender(const Wav& in) {
  std::vector<double> envelope;
  double level = 0, loudest = 0;
  const double fall = std::exp(-1.0 / (0.01 * in.rate));
  for (double x : in.samples) {
    level = std::max(std::abs(x), level * fall);
    envelope.push_back(level);
    loudest = std::max(loudest, level);
  }
  std::vector<uint8_t> bits;
  double last = 0;
  for (size_t i = 0; i < in.samples.size(); ++i) {
    double x = in.samples[i];
    double raised = x - 0.95 * last;
    last = x;
    bits.push_back(raised > 0 && envelope[i] > loudest * 0.01 ? 1 : 0);
  }
  return zuduzer::RenderDataLine(bits, in.rate, 0);
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

using Track = std::vector<std::vector<double>>;

constexpr int kRate = 16000;
constexpr int kFrame = 400;  // 25 ms
constexpr int kHop = 160;    // 10 ms
constexpr int kFft = 512;
constexpr int kBands = 26;
constexpr int kCoefficients = 12;

double Mel(double hz) {
  return 2595 * std::log10(1 + hz / 700);
}
double Hz(double mel) {
  return 700 * (std::pow(10, mel / 2595) - 1);
}

// Cepstra of the word's frames, with the quiet frames before and after the word left out.
Track Cepstra(const Wav& wav, const std::string& path) {
  if (wav.rate != kRate) {
    std::fprintf(stderr, "%s: wanted %d Hz\n", path.c_str(), kRate);
    std::exit(1);
  }
  // Triangular mel bands from 100 to 7000 Hz.
  std::vector<double> edges;
  edges.reserve(kBands + 2);
  for (int i = 0; i < kBands + 2; ++i)
    edges.push_back(Hz(Mel(100) + (Mel(7000) - Mel(100)) * i / (kBands + 1)));
  std::vector<std::vector<double>> bandsOf;
  std::vector<double> energy;
  std::vector<std::complex<double>> buf(kFft);
  for (size_t at = 0; at + kFrame <= wav.samples.size(); at += kHop) {
    double e = 0;
    for (int i = 0; i < kFft; ++i) {
      double x = 0;
      if (i < kFrame) {
        double pre = wav.samples[at + i] - (at + i > 0 ? 0.97 * wav.samples[at + i - 1] : 0);
        x = pre * (0.54 - 0.46 * std::cos(2 * kPi * i / (kFrame - 1)));
        e += wav.samples[at + i] * wav.samples[at + i];
      }
      buf[i] = x;
    }
    Fft(buf);
    std::vector<double> bands(kBands, 0);
    for (int b = 0; b < kBands; ++b) {
      for (int k = 0; k <= kFft / 2; ++k) {
        double f = double(k) * kRate / kFft;
        double wgt = 0;
        if (f > edges[b] && f <= edges[b + 1]) wgt = (f - edges[b]) / (edges[b + 1] - edges[b]);
        if (f > edges[b + 1] && f < edges[b + 2])
          wgt = (edges[b + 2] - f) / (edges[b + 2] - edges[b + 1]);
        bands[b] += wgt * std::norm(buf[k]);
      }
      bands[b] = std::log(bands[b] + 1e-9);
    }
    bandsOf.push_back(bands);
    energy.push_back(10 * std::log10(e / kFrame + 1e-12));
  }
  double loudest = *std::max_element(energy.begin(), energy.end());
  size_t first = 0, last = energy.size();
  while (first < last && energy[first] < loudest - 35) ++first;
  while (last > first && energy[last - 1] < loudest - 35) --last;
  Track track;
  for (size_t t = first; t < last; ++t) {
    std::vector<double> c(kCoefficients);
    for (int j = 1; j <= kCoefficients; ++j) {
      for (int b = 0; b < kBands; ++b)
        c[j - 1] += bandsOf[t][b] * std::cos(kPi * j * (b + 0.5) / kBands);
    }
    track.push_back(c);
  }
  std::vector<double> mean(kCoefficients, 0);
  for (auto& c : track)
    for (int j = 0; j < kCoefficients; ++j) mean[j] += c[j] / double(track.size());
  std::vector<double> spread(kCoefficients, 0);
  for (auto& c : track)
    for (int j = 0; j < kCoefficients; ++j) spread[j] += (c[j] - mean[j]) * (c[j] - mean[j]);
  for (auto& c : track)
    for (int j = 0; j < kCoefficients; ++j)
      c[j] = (c[j] - mean[j]) / std::sqrt(spread[j] / double(track.size()) + 1e-9);
  return track;
}

// Dynamic time warping, the mean frame distance along the best path; with `trace`, also the
// path as (frame of a, frame of b, frame distance).
struct PathStep {
  size_t i, j;
  double d;
};
double Distance(const Track& a, const Track& b, std::vector<PathStep>* trace = nullptr) {
  const size_t n = a.size(), m = b.size();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> cost((n + 1) * (m + 1), inf);
  std::vector<int> steps((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) { return i * (m + 1) + j; };
  cost[0] = 0;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      double d = 0;
      for (int k = 0; k < kCoefficients; ++k)
        d += (a[i - 1][k] - b[j - 1][k]) * (a[i - 1][k] - b[j - 1][k]);
      d = std::sqrt(d);
      size_t from = at(i - 1, j - 1);
      if (cost[at(i - 1, j)] < cost[from]) from = at(i - 1, j);
      if (cost[at(i, j - 1)] < cost[from]) from = at(i, j - 1);
      cost[at(i, j)] = cost[from] + d;
      steps[at(i, j)] = steps[from] + 1;
    }
  }
  if (trace) {
    // Walk back along the cheapest predecessors.
    size_t i = n, j = m;
    while (i > 0 && j > 0) {
      trace->push_back({i - 1, j - 1, 0});
      double d = 0;
      for (int k = 0; k < kCoefficients; ++k)
        d += (a[i - 1][k] - b[j - 1][k]) * (a[i - 1][k] - b[j - 1][k]);
      trace->back().d = std::sqrt(d);
      size_t pi = i - 1, pj = j - 1;
      if (cost[at(i - 1, j)] < cost[at(pi, pj)]) pj = j;
      if (cost[at(i, j - 1)] < cost[at(pi, pj)]) pi = i, pj = j - 1;
      i = pi;
      j = pj;
    }
    std::reverse(trace->begin(), trace->end());
  }
  return cost[at(n, m)] / steps[at(n, m)];
}

std::string Name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

int Match(const std::vector<std::string>& as, const std::vector<std::string>& bs) {
  std::vector<Track> ta, tb;
  for (auto& p : as) ta.push_back(Cepstra(ReadWav(p), p));
  for (auto& p : bs) tb.push_back(Cepstra(ReadWav(p), p));
  std::printf("%-8s", "");
  for (auto& p : bs) std::printf(" %7.7s", Name(p).c_str());
  std::printf("   rank  margin\n");
  int right = 0;
  double marginSum = 0;
  for (size_t i = 0; i < ta.size(); ++i) {
    std::vector<double> d;
    d.reserve(tb.size());
    for (auto& t : tb) d.push_back(Distance(ta[i], t));
    size_t best = std::min_element(d.begin(), d.end()) - d.begin();
    std::printf("%-8.8s", Name(as[i]).c_str());
    for (size_t j = 0; j < d.size(); ++j) std::printf(" %6.1f%c", d[j], j == best ? '*' : ' ');
    if (i < d.size()) {
      int rank = 1;
      double nearestOther = std::numeric_limits<double>::infinity();
      for (size_t j = 0; j < d.size(); ++j) {
        if (j == i) continue;
        rank += d[j] < d[i];
        nearestOther = std::min(nearestOther, d[j]);
      }
      right += rank == 1;
      // How much farther the nearest wrong word is than the right one, in per cent.
      double margin = d[i] > 0 ? 100 * (nearestOther - d[i]) / d[i] : 0;
      marginSum += margin;
      std::printf("   %4d  %+5.0f%%", rank, margin);
    }
    std::printf("\n");
  }
  std::printf("recognised %d of %zu, mean margin %+.0f%%\n", right, ta.size(),
              marginSum / double(ta.size()));
  return 0;
}

// Where along the word A lies far from B: the warping path in steps of 10 ms, with the
// mean frame distance over each 50 ms of A.
int Trace(const std::string& pa, const std::string& pb) {
  Track a = Cepstra(ReadWav(pa), pa), b = Cepstra(ReadWav(pb), pb);
  std::vector<PathStep> path;
  std::printf("distance %.2f\n", Distance(a, b, &path));
  for (size_t from = 0; from < a.size(); from += 5) {
    double sum = 0;
    int count = 0;
    size_t lo = b.size(), hi = 0;
    for (const PathStep& s : path) {
      if (s.i < from || s.i >= from + 5) continue;
      sum += s.d;
      ++count;
      lo = std::min(lo, s.j);
      hi = std::max(hi, s.j);
    }
    std::printf("%4zu-%4zu ms  against %4zu-%4zu ms  %5.2f  %s\n", from * 10, from * 10 + 50,
                lo * 10, hi * 10 + 10, sum / count,
                std::string(static_cast<size_t>(std::lround(sum / count * 8)), '#').c_str());
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: voice_check --match A.wav ... -- B.wav ... | --trace A.wav B.wav | "
               "--clip IN.wav OUT.wav\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "--clip" && argc == 4) {
    WriteWav(argv[3], ClipAndRender(ReadWav(argv[2])), zuduzer::kAudioSampleRate);
    return 0;
  }
  if (command == "--trace" && argc == 4) return Trace(argv[2], argv[3]);
  if (command == "--match") {
    std::vector<std::string> as, bs;
    bool second = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--") == 0) {
        second = true;
        continue;
      }
      (second ? bs : as).push_back(argv[i]);
    }
    if (as.empty() || bs.empty()) return Usage();
    return Match(as, bs);
  }
  return Usage();
}
