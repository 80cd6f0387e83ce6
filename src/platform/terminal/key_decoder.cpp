#include "platform/terminal/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "platform/terminal/cp437.hpp"

namespace zuduzer {
namespace {

// CSI n ~ (xterm, VT220): the number gives the key.
struct TildeKey {
  int number;
  uint8_t scan;
};
constexpr std::array<TildeKey, 18> kTildeKeys{{
    {1, scan::kHome},
    {2, scan::kIns},
    {3, scan::kDel},
    {4, scan::kEnd},
    {5, scan::kPgUp},
    {6, scan::kPgDn},
    {7, scan::kHome},
    {8, scan::kEnd},
    {11, scan::kF1},
    {12, scan::kF1 + 1},
    {13, scan::kF1 + 2},
    {14, scan::kF1 + 3},
    {15, scan::kF1 + 4},
    {17, scan::kF1 + 5},
    {18, scan::kF1 + 6},
    {19, scan::kF1 + 7},
    {20, scan::kF1 + 8},
    {21, scan::kF1 + 9},
}};

constexpr char kEsc = 0x1b;
constexpr int kNoKeyNumber = 1000;

// Longer sequences are not keys; they are dropped.
constexpr size_t kMaxSequence = 32;

// The final letter of CSI or SS3 sequences without a number (modifiers are ignored).
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return scan::kF1 + 1;
    case 'R':
      return scan::kF1 + 2;
    case 'S':
      return scan::kF1 + 3;
    default:
      return 0;
  }
}

// The number a sequence's parameters start with. Counting stops above every key's number, so
// that a long one cannot wrap onto a key.
int Number(std::string_view digits) {
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    number = std::min(number * 10 + (c - '0'), kNoKeyNumber);
  }
  return number;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (char byte : bytes) FeedByte(static_cast<uint8_t>(byte));
}

int KeyDecoder::TimeoutMs() const {
  // ESC, ESC [ and digits and semicolons: the beginning of a report, as far as it goes.
  bool reportSoFar =
      pending_.starts_with(kEsc) &&
      (pending_.size() == 1 ||
       (pending_[1] == '[' && pending_.find_first_not_of("0123456789;", 2) == std::string::npos));
  return reportAwaited_ && reportSoFar ? kReportRestTimeoutMs : kEscapeTimeoutMs;
}

void KeyDecoder::Timeout() {
  if (pending_ == "\x1b") keys_.PushChar(kKeyEscape);
  pending_.clear();
  utf8Left_ = 0;
}

void KeyDecoder::FeedByte(uint8_t byte) {
  if (utf8Left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_.push_back(static_cast<char>(byte));
      if (--utf8Left_ == 0) {
        char32_t ch = 0;
        bool wellFormed = DecodeUtf8(pending_, 0, ch) == pending_.size();
        pending_.clear();
        if (int code = wellFormed ? Cp437FromCodePoint(ch) : -1; code >= 0x80)
          keys_.PushChar(static_cast<uint8_t>(code));
      }
      return;
    }
    pending_.clear();  // a broken character is dropped; the byte starts afresh
    utf8Left_ = 0;
  }
  if (pending_.empty()) {
    Plain(byte);
    return;
  }

  // Inside an escape sequence.
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() == 2) {
    if (byte == '[' || byte == 'O') return;
    // ESC and another key (Alt held, or Esc typed just before): both count as typed.
    pending_.clear();
    if (byte == 0x1b) {
      keys_.PushChar(kKeyEscape);
      pending_.assign(1, kEsc);
    } else {
      keys_.PushChar(kKeyEscape);
      Plain(byte);
    }
    return;
  }
  if (pending_ == "\x1b[[") return;  // the Linux console's function keys
  bool ss3 = pending_[1] == 'O';
  if (ss3 || (byte >= 0x40 && byte <= 0x7E) || byte < 0x20) {
    EndSequence();
  } else if (pending_.size() > kMaxSequence) {
    pending_.clear();
  }
}

void KeyDecoder::Plain(uint8_t byte) {
  bool wasCr = lastWasCr_;
  lastWasCr_ = byte == '\r';
  if (byte == 0x1b) {
    pending_.assign(1, kEsc);
  } else if (size_t length = Utf8SequenceLength(byte); length > 1) {
    pending_.push_back(static_cast<char>(byte));
    utf8Left_ = static_cast<int>(length) - 1;
  } else if (byte >= 0x80) {
    // not the start of a UTF-8 character: dropped
  } else if (byte == 0x7F || byte == 0x08) {
    keys_.PushChar(kKeyBackspace);
  } else if (byte == '\r') {
    keys_.PushChar(kKeyEnter);
  } else if (byte == '\n') {
    if (!wasCr) keys_.PushChar(kKeyEnter);  // a terminal that sends LF or CR LF for Enter
  } else if (byte != 0) {
    keys_.PushChar(byte);
  }
}

bool KeyDecoder::TakeReport(std::string_view params) {
  size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == params.size() ||
      params.find(';', semicolon + 1) != std::string_view::npos) {
    return false;
  }
  int row = Number(params.substr(0, semicolon));
  int column = Number(params.substr(semicolon + 1));
  if (row < 2) return false;
  report_ = CursorReport{column, row};
  return true;
}

void KeyDecoder::EndSequence() {
  std::string seq = std::move(pending_);
  pending_.clear();
  char final = seq.back();
  if (static_cast<uint8_t>(final) < 0x20) {
    Plain(static_cast<uint8_t>(final));  // a control key broke the sequence off
    return;
  }
  if (seq[1] == 'O') {
    if (uint8_t code = LetterKey(final)) Scan(code);
    return;
  }
  std::string_view params(seq.data() + 2, seq.size() - 3);
  if (final == '~') {
    int number = Number(params);
    for (const TildeKey& key : kTildeKeys) {
      if (key.number == number) Scan(key.scan);
    }
    return;
  }
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (params == "[" && final >= 'A' && final <= 'E') {
    Scan(static_cast<uint8_t>(scan::kF1 + (final - 'A')));
    return;
  }
  if (params.empty() || params.find_first_not_of("0123456789;") == std::string_view::npos) {
    if (final == 'R' && TakeReport(params)) return;
    if (uint8_t code = LetterKey(final)) Scan(code);
  }
}

}  // namespace zuduzer
