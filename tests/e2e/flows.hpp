// Shared steps of the end-to-end flows: the terminal checks, the prompts of a run and how to
// answer them, and keys sent one at a time to the running panel.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "e2e/pty_harness.hpp"

namespace zuduzer::e2e {

// The front end's palette indices of the display colours the flows look at.
constexpr int kAnsiRed = 1;          // red (4)
constexpr int kAnsiLightRed = 9;     // light red (12)
constexpr int kAnsiLightGreen = 10;  // light green (10)
constexpr int kAnsiYellow = 11;      // yellow (14)
constexpr int kAnsiLightBlue = 12;   // light blue (9)

// Real time: speech set-up, sound effects and screen wipes all take theirs.
constexpr int kGenerousMs = 20000;
// The whole start-up show, which a loaded machine stretches (a sanitized build's speech set-up
// among it).
constexpr int kStartUpMs = 120000;

inline bool ModesAreCooked(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
         (modes.c_iflag & ICRNL) != 0;
}

inline void ExpectNoAlternateScreen(const std::string& raw) {
  for (const char* mode : {"\x1b[?1049h", "\x1b[?1047h", "\x1b[?47h"}) {
    EXPECT_EQ(raw.find(mode), std::string::npos) << "alternate screen switched on";
  }
}

// How many cells a UTF-8 text takes: one per code point.
inline int CellCount(std::string_view utf8) {
  int cells = 0;
  for (char ch : utf8) cells += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return cells;
}

inline bool Shows(const TerminalSession& term, int col, int row, std::string_view text) {
  return term.Text(col, row, CellCount(text)) == text;
}

// Watches a cell until its text has been seen both shown and hidden: a blink's two phases
// come within about a second, later on a loaded machine.
inline void ExpectBlinking(TerminalSession& term, int col, int row, const std::string& text) {
  bool seenShown = false, seenHidden = false;
  term.WaitFor(
      [&] {
        seenShown = seenShown || Shows(term, col, row, text);
        seenHidden = seenHidden || Shows(term, col, row, std::string(CellCount(text), ' '));
        return seenShown && seenHidden;
      },
      kGenerousMs);
  EXPECT_TRUE(seenShown && seenHidden) << "shown " << seenShown << ", hidden " << seenHidden;
}

// The whole screen as text, for failure messages.
inline std::string ScreenText(const TerminalSession& term) {
  std::string out;
  for (int row = 1; row <= 25; ++row) out += term.Text(1, row, 80) + "\n";
  return out;
}

// Waits until the text has stayed off the screen for longer than a blink phase.
inline bool WaitGone(TerminalSession& term, int col, int row, std::string_view text,
                     int timeoutMs) {
  using Steady = std::chrono::steady_clock;
  constexpr auto kSteady = std::chrono::milliseconds(700);
  auto lastSeen = Steady::now();
  return term.WaitFor(
      [&] {
        if (Shows(term, col, row, text)) lastSeen = Steady::now();
        return Steady::now() - lastSeen > kSteady;
      },
      timeoutMs);
}

// A window or line that waits for Enter, known by a text of its own, and how long it may take
// to come.
struct Prompt {
  int col, row;
  std::string_view text;
  int comesWithinMs = kGenerousMs;
};

constexpr Prompt kStartPrompt{1, 24, "<< Press ENTER >>"};
constexpr Prompt kLegendErrorPrompt{17, 4, "*** PRESS ENTER ***"};
constexpr Prompt kSettingsFallbackPrompt{10, 4, "** PRESS ENTER **"};
constexpr Prompt kPrinterSetupPrompt{12, 11,
                                     "******************** PRINTER SETUP ********************"};
// The ready boxes end the start-up show.
constexpr Prompt kAlarmReadyPrompt{12, 13, "Ready To Activate ANNUNCIATOR", kStartUpMs};
constexpr Prompt kDemoReadyPrompt{12, 11, "********************** DEMO MODE **********************",
                                  kStartUpMs};

// Waits for the prompt, then presses Enter until it goes. Keys typed while the program clears
// its keyboard buffer are lost, so a prompt still shown a while after Enter gets another one.
inline ::testing::AssertionResult PressEnterAt(TerminalSession& term, const Prompt& prompt) {
  if (!term.WaitForText(prompt.col, prompt.row, prompt.text, prompt.comesWithinMs)) {
    return ::testing::AssertionFailure() << "no prompt \"" << prompt.text << "\"";
  }
  for (int tries = 0; tries < 5; ++tries) {
    term.Send("\r");
    if (WaitGone(term, prompt.col, prompt.row, prompt.text, 3000)) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "prompt \"" << prompt.text << "\" stays after Enter";
}

// The panel is scanning once the scan loop has written its clock line.
inline bool WaitForScan(TerminalSession& term) {
  return term.WaitForText(14, 21, "Date:", kGenerousMs);
}

// DEMO with no data files in its directory, through its start-up windows to the scanning panel.
inline ::testing::AssertionResult StartDemoWithoutFiles(TerminalSession& term) {
  for (const Prompt& prompt : {kStartPrompt, kLegendErrorPrompt, kSettingsFallbackPrompt}) {
    if (auto pressed = PressEnterAt(term, prompt); !pressed)
      return pressed << "\n" << term.RawOutput();
  }
  if (!term.WaitForText(12, 14, "********************* PRESS ENTER *********************",
                        kGenerousMs)) {
    return ::testing::AssertionFailure() << "no ready box";
  }
  if (auto pressed = PressEnterAt(term, kDemoReadyPrompt); !pressed) return pressed;
  if (!WaitForScan(term)) return ::testing::AssertionFailure() << "the panel does not scan";
  return ::testing::AssertionSuccess();
}

// Column and row of point 1..8's two-letter code.
inline std::pair<int, int> CodeCell(int point) {
  return {point <= 4 ? 16 : 54, 8 + 2 * ((point - 1) % 4)};
}

// Longer than any sound or speech the panel makes before it reads the next key and shows what
// the key did.
constexpr int kKeyTakenMs = 8000;

// Sends a key to the running panel until it shows the key's effect. A key can be lost on the
// way: the panel clears the keyboard buffer after each key it takes, with any key still waiting
// (one sent again because the panel was slow to show the first). So the key goes again after a
// while, for keys for which a second press, read or flushed, does no harm. A DEMO digit latches
// its contact. Pressed again before a pass has seen the contact in alarm (which it shows at
// once), it changes nothing: a digit whose point is at rest goes again as any key. But once it
// has released a contact, a second press sets it again: a digit of a point not at rest goes
// again only after the panel has had time to show the release.
template <typename Pred>
bool PressUntil(TerminalSession& term, std::string_view key, Pred shown,
                int timeoutMs = kGenerousMs) {
  const bool digit = key.size() == 1 && key[0] >= '1' && key[0] <= '8';
  const auto [col, row] = CodeCell(digit ? key[0] - '0' : 1);
  const bool releases = digit && !Shows(term, col, row, "NO");
  // Longer than any sound the panel makes between two passes.
  const int retryMs = releases ? kKeyTakenMs : 3000;
  for (int waited = 0; waited < timeoutMs; waited += retryMs) {
    term.Send(key);
    if (term.WaitFor(shown, retryMs)) return true;
  }
  return false;
}

}  // namespace zuduzer::e2e
