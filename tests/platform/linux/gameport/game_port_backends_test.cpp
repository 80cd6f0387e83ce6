#include "platform/linux/gameport/game_port_backends.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "annunciator/live_scan.hpp"
#include "fakes/game_port_fixture.hpp"
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(GamePortBackends);

using V = InputValue;

TEST(GamePortBackends, SimulatorLines) {
  struct Case {
    const char* line;
    bool ok;
    InputValue value;
  };
  const Case cases[] = {
      {"22000", true, V::Resistance(22000)},
      {" 0 \r", true, V::Resistance(0)},
      {"open", true, V::Nothing()},
      {"OPEN\r", true, V::Nothing()},
      {"count 1124", true, V::ExactCount(1124)},
      {"count   1", true, V::ExactCount(1)},
      {"count 65535", true, V::ExactCount(65535)},
      {"count 0", false, {}},
      {"count 65536", false, {}},
      {"count", false, {}},
      {"counted 5", false, {}},
      {"-5", false, {}},
      {"22k", false, {}},
      {"", false, {}},
      {"12 34", false, {}},
  };
  for (const Case& c : cases) {
    InputValue value;
    EXPECT_EQ(ParseSimLine(c.line, value), c.ok) << '"' << c.line << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

TEST(GamePortBackends, JoystickTravelCoversZeroToOneHundredKiloOhms) {
  EXPECT_EQ(AxisToOhms(-32768), 0);
  EXPECT_EQ(AxisToOhms(0), 50000);
  EXPECT_EQ(AxisToOhms(32767), 100000);
}

struct SimFixture : fake::GamePortFixture {
  std::unique_ptr<GamePortBackend> backend;
  std::string error;
  std::string file = (fake.dir.Path() / "field.sim").string();

  bool Start(std::string_view contents) {
    fake.dir.Write("field.sim", contents);
    backend = MakeGamePort("sim:" + file, fake.clock, error);
    if (backend) port.target = backend.get();
    return backend != nullptr;
  }
};

TEST(GamePortBackends, SimulatorFileDrivesTheInputsAndIsReadAgainWhenItChanges) {
  SimFixture f;
  ASSERT_TRUE(f.Start("count 300\r\n100000\r\nopen\r\ncount 90\r\n\r\n")) << f.error;
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{300, 1125, -1, 90}));

  // A contact trips: a line changes.
  f.fake.dir.Write("field.sim", "count 301\n100000\ncount 50\ncount 90\n");
  f.fake.clock.Advance(kSimPollUs);
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{301, 1125, 50, 90}));

  // A file that would be refused at start leaves every input as it was, and is logged; a file
  // far longer than four lines is not read beyond what they need.
  testing::internal::CaptureStderr();
  for (const std::string& refused : std::vector<std::string>{
           "count 302\nbroken\ncount 51\ncount 91\n", "count 302\n100000\ncount 51\n",
           "count 302\n100000\ncount 51\ncount 91\n" + std::string(1 << 20, 'x')}) {
    f.fake.dir.Write("field.sim", refused);
    f.fake.clock.Advance(kSimPollUs);
    EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{301, 1125, 50, 90})) << refused.substr(0, 40);
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("line 2: \"broken\""), std::string::npos) << log;
  EXPECT_NE(log.find("but has 3"), std::string::npos) << log;
  EXPECT_NE(log.find("is larger than 4096 bytes"), std::string::npos) << log.substr(0, 1000);

  // Gone for a moment: the values stay.
  std::filesystem::remove(f.file);
  f.fake.clock.Advance(kSimPollUs);
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{301, 1125, 50, 90}));
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(GamePortBackends, SimulatorFileTellsTheWaitLoopOfItsChangesAndOnlyOfThose) {
  SimFixture f;
  ASSERT_TRUE(f.Start("1000\n1000\n1000\n1000\n")) << f.error;
  WakeSource* source = f.backend.get();
  ASSERT_EQ(source->WakeFds().size(), 1U);
  const int fd = source->WakeFds()[0];
  EXPECT_EQ(source->NextLookUs(f.fake.clock.NowUs()), WakeSource::kNever)
      << "no pass needed while nothing changes";
  EXPECT_FALSE(Readable(fd));

  f.fake.dir.Write("EVENT.DAT", "a record beside the file\r\n");
  EXPECT_FALSE(Readable(fd)) << "another file's making wakes nothing while the file is there";
  f.fake.dir.Write("EVENT.DAT", "the next record beside the file\r\n");
  EXPECT_FALSE(Readable(fd)) << "another file's writes wake nothing";

  // An editor's save: a new file renamed over the old one. Seen at the next pass at once,
  // however little time has passed.
  f.fake.dir.Write("field.tmp", "count 7\n1000\n1000\n1000\n");
  std::filesystem::rename(f.fake.dir.Path() / "field.tmp", f.file);
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(source->Woken(fd, f.fake.clock.NowUs()));
  EXPECT_FALSE(Readable(fd));
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 7);

  // The renamed file written in place.
  f.fake.dir.Write("field.sim", "count 9\n1000\n1000\n1000\n");
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(source->Woken(fd, f.fake.clock.NowUs()));
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 9);

  // Removed, then made anew at its path: its making is news again, and then its writes.
  std::filesystem::remove(f.file);
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(source->Woken(fd, f.fake.clock.NowUs()));
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 9) << "gone for a moment: the values stay";
  f.fake.dir.Write("SETUP.TMP", "another file made while the file is missing");
  ASSERT_TRUE(Readable(fd));
  EXPECT_FALSE(source->Woken(fd, f.fake.clock.NowUs())) << "another file's making is no news";
  f.fake.dir.Write("field.sim", "count 11\n1000\n1000\n1000\n");
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(source->Woken(fd, f.fake.clock.NowUs()));
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 11);
  f.fake.dir.Write("field.sim", "count 12\n1000\n1000\n1000\n");
  ASSERT_TRUE(Readable(fd));
  EXPECT_TRUE(source->Woken(fd, f.fake.clock.NowUs())) << "the file made anew has its own watch";
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 12);
  f.fake.dir.Write("LEGEND.TMP", "another file made beside the file made anew");
  EXPECT_FALSE(Readable(fd)) << "its making no longer watched for";
}

// A save still being written is read once it has been left alone for kSimPollUs on the clock,
// although the wait loop's time that tells of the write runs ahead of the clock's cursor (up to
// the clock's slack of 2 ms on Linux).
TEST(GamePortBackends, SimulatorFileBeingWrittenIsReadOnceLeftAlone) {
  SimFixture f;
  ASSERT_TRUE(f.Start("count 5\n1000\n1000\n1000\n")) << f.error;
  WakeSource* source = f.backend.get();
  ASSERT_EQ(source->WakeFds().size(), 1U);
  const int fd = source->WakeFds()[0];
  f.fake.clock.Advance(kSimPollUs);
  std::ofstream writer(f.file, std::ios::trunc);
  writer << "count 6\n1000\n1000\n1000\n" << std::flush;
  ASSERT_TRUE(Readable(fd));

  const uint64_t loopNowUs = f.fake.clock.NowUs() + 1500;
  EXPECT_FALSE(source->Woken(fd, loopNowUs)) << "a write still going on is no news yet";
  EXPECT_EQ(source->NextLookUs(loopNowUs), loopNowUs + kSimPollUs);
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 5) << "read before it was left alone";
  f.fake.clock.Advance(kSimPollUs);
  EXPECT_EQ(ReadGamePort(f.ctx)[0], 6);
}

TEST(GamePortBackends, SimulatorFileProblemsAtStartAreReported) {
  struct Case {
    std::string contents;
    const char* message;
  };
  const Case cases[] = {
      {"1\n2\n3\n", "must have four lines, one per input, but has 3"},
      {"1\n2\n3\n4\n5\n", "but has 5"},
      {"1\n2\ncount x\n4\n", "line 3: \"count x\" is not a resistance in ohms"},
      {"1\n2\n3\n4\n" + std::string(5000, '\n'), "is larger than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SimFixture f;
    EXPECT_FALSE(f.Start(c.contents));
    EXPECT_NE(f.error.find(c.message), std::string::npos) << f.error;
  }
  SimFixture missing;
  std::string error;
  EXPECT_EQ(MakeGamePort("sim:/nonexistent/field.sim", missing.fake.clock, error), nullptr);
  EXPECT_EQ(error,
            "--gameport=sim:/nonexistent/field.sim: cannot read /nonexistent/field.sim: "
            "No such file or directory");
}

// Runs f on a thread; a call that is still blocked after a few seconds (opening the FIFO for
// reading, waiting for a writer) fails, and is released by opening the FIFO's other end.
template <class F>
void ExpectNoWaitOnFifo(const std::string& fifo, F f) {
  auto call = std::async(std::launch::async, f);
  if (call.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "blocked on the FIFO " << fifo;
    do {
      int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    } while (call.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout);
  }
  call.get();
}

TEST(GamePortBackends, SimulatorFileThatIsAFifoIsRefusedWithoutWaiting) {
  SimFixture f;
  ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0);
  ExpectNoWaitOnFifo(
      f.file, [&] { EXPECT_EQ(MakeGamePort("sim:" + f.file, f.fake.clock, f.error), nullptr); });
  EXPECT_EQ(f.error, "--gameport=sim:" + f.file + ": " + f.file + " is not a regular file");

  // Put in place of the running file: the old values stay, and the log says so once.
  std::filesystem::remove(f.file);
  ASSERT_TRUE(f.Start("count 300\n400\nopen\ncount 90\n")) << f.error;
  std::filesystem::remove(f.file);
  ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  ExpectNoWaitOnFifo(f.file, [&] {
    for (int pass = 0; pass < 4; ++pass) {
      f.fake.clock.Advance(kSimPollUs);
      EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{300, 29, -1, 90}));
    }
  });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(f.file + " is not a regular file; the inputs keep their values"),
            std::string::npos)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(GamePortBackends, NoneTimesOutEveryInputAndUnknownChoicesAreRefused) {
  fake::GamePortFixture f;
  std::string error;
  auto none = MakeGamePort("none", f.fake.clock, error);
  ASSERT_NE(none, nullptr);
  f.port.target = none.get();
  EXPECT_EQ(ReadGamePort(f.ctx), (AxisCounts{-1, -1, -1, -1}));
  WakeSource* wake = none.get();
  EXPECT_TRUE(wake->WakeFds().empty());
  EXPECT_EQ(wake->NextLookUs(f.fake.clock.NowUs()), WakeSource::kNever) << "nothing to look at";

  for (const char* choice : {"gamepad", "joystick:", "joystick:x", "sim"}) {
    error.clear();
    EXPECT_EQ(MakeGamePort(choice, f.fake.clock, error), nullptr) << choice;
    EXPECT_EQ(error.rfind(std::string("--gameport=") + choice + ": ", 0), 0u) << error;
  }
  const struct {
    const char* choice;
    const char* why;
  } joysticks[] = {
      {"joystick:x", "must be a whole number from 0 to 255"},
      {"joystick:1.5", "must be a whole number from 0 to 255"},
      {"joystick:-1", "is out of range (0 to 255)"},
      {"joystick:256", "is out of range (0 to 255)"},
      {"joystick:99999999999999999999", "is out of range (0 to 255)"},
  };
  for (const auto& c : joysticks) {
    error.clear();
    EXPECT_EQ(MakeGamePort(c.choice, f.fake.clock, error), nullptr) << c.choice;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.choice << ": " << error;
  }
}

}  // namespace
}  // namespace zuduzer
