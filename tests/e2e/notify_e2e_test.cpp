// The real binary's --notify-test, and a notify command it cannot run named at the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/flows.hpp"
#include "e2e/pty_harness.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer::e2e {
namespace {

TEST(NotifyE2E, TheTestRunsTheCommandOnceAndTellsWhatCameBack) {
  fake::TempDir dir;
  struct Case {
    const char* script;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {"echo \"paged: $ZUDUZER_KIND $(cat)\"", 0, "paged: test {\"kind\":\"test\","},
      {"echo 'no route to the pager' >&2; exit 4", 1, "notify test: "},
  };
  for (const Case& c : cases) {
    dir.Write("page.sh", std::string("#!/bin/sh\n") + c.script + "\n");
    chmod((dir.Path() / "page.sh").c_str(), 0755);
    dir.Write("z.conf", "[notify]\ncommand = [\"" + (dir.Path() / "page.sh").string() + "\"]\n");
    TerminalSession term({"--config=" + (dir.Path() / "z.conf").string(), "--notify-test"},
                         dir.Path());
    EXPECT_EQ(term.WaitExit(kGenerousMs), c.exitCode);
    EXPECT_NE(term.RawOutput().find(c.said), std::string::npos) << term.RawOutput();
    std::string end = c.exitCode == 0 ? "exit status 0" : "exit status 4";
    EXPECT_NE(term.RawOutput().find(end), std::string::npos) << term.RawOutput();
  }
  // A program that is not there stops the start, named with the file, the line and the key.
  dir.Write("z.conf", "[notify]\n\ncommand = [\"/no/such/pager\", \"--urgent\"]\n");
  std::string file = (dir.Path() / "z.conf").string();
  TerminalSession term({"--audio=none", "--config=" + file, "DEMO"}, dir.Path());
  EXPECT_EQ(term.WaitExit(kGenerousMs), 2);
  EXPECT_NE(term.RawOutput().find("zuduzer: " + file +
                                  ":3: notify.command: cannot run /no/such/pager: No such file"),
            std::string::npos)
      << term.RawOutput();
}

}  // namespace
}  // namespace zuduzer::e2e
