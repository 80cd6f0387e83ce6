// The annunciator's own parts, shared between its files and reached by its tests; the other
// subsystems use the public headers beside this folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "annunciator/live_scan.hpp"
#include "platform/game_port.hpp"

namespace zuduzer {

struct Context;

// The sequence (sequence.cpp): one point's handling, and what the operator's keys do to all.
void DispatchPoint(Context& ctx, int point);
void AcknowledgeAll(Context& ctx);
void ResetAll(Context& ctx);
void RecordPendingAcknowledged(Context& ctx);

// The operator's keys while a scan loop runs (operator_keys.cpp).
void HandleOperatorKey(Context& ctx);

// The first pass of either scan loop is about to run: the supervisor and the outbox learn that
// the panel watches now (live_scan.cpp).
void ScanBegins(Context& ctx);

// The troubles of a pass: the game port's and, where it knows of none, input-open for both points
// of an input in use (its thresholds are not those of an unused one) that reads open (-1).
PointTroubles PassTroubles(const PointTroubles& port, const AxisCounts& counts,
                           const Thresholds& thresholds);
// Each point's trouble (troubles), kept beside its sequence state: each change is logged and
// reported (live_scan.cpp).
void LookAtTroubles(Context& ctx, const PointTroubles& troubles);

// The digit keys of the demo (demo_scan.cpp).
void ToggleDemoContacts(Context& ctx);

// The clock line on the blue band of row 21, yellow on blue, as the scan loops write it on
// every pass: its column and labels differ between the two loops (panel.cpp).
void WriteClockLine(Context& ctx, int column, std::string_view dateLabel,
                    std::string_view timeLabel);

// IOSET.DAT and the decoding of a count (live_scan.cpp).
// Reads IOSET.DAT; the I/O result of opening it (thresholds untouched unless 0). A short or
// damaged file is read as the rules say and named in the log.
int LoadThresholds(Context& ctx, Thresholds& thresholds);
// damage, when given, says what is wrong with a short or damaged file ("" for a whole one).
Thresholds ParseThresholds(std::string_view text, std::string* damage = nullptr);

// Which of the decoding tests a count meets; M - 1 and H - 1 wrap in 16 bits.
struct BandTests {
  bool oddLow;   // L < c < M - 1
  bool oddHigh;  // c > H - 1
  bool even;     // c > M - 1
};
BandTests TestBands(int16_t count, int16_t low, int16_t middle, int16_t high);

}  // namespace zuduzer
