// Turns the bytes a terminal sends for keys into BIOS key codes: UTF-8 characters become their
// code-page-437 codes, the escape sequences of the cursor and function keys become 0 followed by
// the PC scan code, Backspace (127 or 8) is 8, Enter is 13. A lone ESC is told apart from the
// start of a sequence by time: the caller calls Timeout() when no byte has followed it within
// TimeoutMs(). No system calls: unit-testable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/keyboard.hpp"

namespace zuduzer {

class KeyDecoder {
 public:
  // How long the front end waits after an ESC before taking it as the Esc key.
  static constexpr int kEscapeTimeoutMs = 100;
  // How long it waits for the rest of what may be the answer to a query of the cursor's
  // position while one is awaited: a slow link (a serial line, SSH) may split the answer.
  static constexpr int kReportRestTimeoutMs = 1000;

  explicit KeyDecoder(KeyBuffer& keys) : keys_(keys) {}

  void Feed(std::string_view bytes);
  // Is an escape sequence or a UTF-8 character incomplete?
  bool Pending() const { return !pending_.empty(); }
  // Whether a report of the cursor's position is awaited (the answer to the start's check).
  void AwaitCursorReport(bool awaited) { reportAwaited_ = awaited; }
  // How long after the last byte the pending bytes are given before Timeout().
  int TimeoutMs() const;
  // No more bytes came: an ESC on its own is the Esc key; an incomplete sequence is dropped.
  void Timeout();

  // A report of the cursor's position (ESC [ row ; column R), which is no key, once. Only rows
  // below the first count: a modified F3 key sends ESC [ 1 ; modifier R.
  struct CursorReport {
    int column;
    int row;
  };
  std::optional<CursorReport> TakeCursorReport() { return std::exchange(report_, std::nullopt); }

 private:
  void FeedByte(uint8_t byte);
  void Plain(uint8_t byte);
  void EndSequence();
  bool TakeReport(std::string_view params);
  void Scan(uint8_t code) { keys_.PushScan(code); }

  KeyBuffer& keys_;
  std::string pending_;  // bytes of the sequence or character being read
  int utf8Left_ = 0;     // continuation bytes still expected
  bool lastWasCr_ = false;
  bool reportAwaited_ = false;
  std::optional<CursorReport> report_;
};

}  // namespace zuduzer
