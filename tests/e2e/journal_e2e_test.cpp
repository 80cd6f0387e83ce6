// The real binary with its standard error on the journal (JOURNAL_STREAM names it): each line
// carries its priority's prefix and no time stamp of its own, and the sound library's messages
// come through the program's log, a line at most.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the program with words, standard error on the file "journal" that JOURNAL_STREAM names,
// as a service manager starts it.
std::string JournalScript(const std::string& words) {
  return "exec 2>>journal; export JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2); "
         "exec \"$0\" --unattended " +
         words;
}

TEST(JournalE2E, EachLineCarriesItsPriorityAndNoStamp) {
  fake::TempDir dir, state;
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_STATE_HOME", state.Path().string()}, {"SDL_AUDIODRIVER", "alsa"}};
  {
    // The sound card is tried (ALSA's complaints where there is none) on the way into DEMO.
    TerminalSession term({"-c", JournalScript("DEMO"), ZUDUZER_BINARY}, dir.Path(), 80, 25,
                         "/bin/sh", env);
    ASSERT_TRUE(term.WaitFor(
        [&] { return dir.Read("journal").find("DEMO: the scan loop runs") != std::string::npos; },
        kGenerousMs))
        << dir.Read("journal");
    kill(term.Pid(), SIGTERM);
    term.WaitExit(kGenerousMs);
  }
  {
    TerminalSession term({"-c", JournalScript("--gameport= ALARM"), ZUDUZER_BINARY}, dir.Path(), 80,
                         25, "/bin/sh", env);
    EXPECT_EQ(term.WaitExit(kGenerousMs), 1);
  }
  const std::string journal = dir.Read("journal");
  const std::vector<std::string> lines = LinesOf(journal);
  const std::regex prefixed("<[3-6]>[^<].*");
  const std::regex stamped(".*[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}.*");
  int alsa = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, prefixed)) << line;
    EXPECT_FALSE(std::regex_match(line, stamped)) << line;
    if (line.starts_with("<6>ALSA: ")) ++alsa;
  }
  EXPECT_EQ(journal.find("ALSA lib"), std::string::npos) << journal;
  EXPECT_LE(alsa, 2) << "a line for each run at most:\n" << journal;
  // A start that fails says so in a line or two, as an error.
  EXPECT_NE(journal.find("\n<3>zuduzer: no input:"), std::string::npos) << journal;
  EXPECT_NE(journal.find("<5>quick start: the start-up show is left out"), std::string::npos);
  // DEMO's six (the sound card, the quick start and the two data files it found missing, the
  // scan) and the failed start's two.
  EXPECT_LE(lines.size(), 8u) << journal;
  EXPECT_FALSE(state.Exists("zuduzer/zuduzer.log"));
}

}  // namespace
}  // namespace zuduzer::e2e
