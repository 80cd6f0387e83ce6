#include "recorder/event_recorder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "outbox/outbox.hpp"

namespace zuduzer {
namespace {

constexpr uint8_t kBlinkWhiteOnRed = 0xCF;   // 143 on 4
constexpr uint8_t kBlinkYellowOnRed = 0xCE;  // 142 on 4

// Remembers the message field whenever a tone starts or the speech drives the data line: what
// the operator sees during a buzz and during the spoken error.
class MessageAtTone : public SpeakerSink {
 public:
  explicit MessageAtTone(const Console& console) : console_(console) {}
  void OnSpeakerChange(uint64_t, const SpeakerState& state) override {
    std::string message = console_.TextAt(63, 23, 16);
    auto note = [&](std::vector<std::string>& seen) {
      if (seen.empty() || seen.back() != message) seen.push_back(message);
    };
    if (state.TimerGated()) note(messages);
    if (!state.TimerGated() && state.DataLine()) note(spoken);
  }
  std::vector<std::string> messages;
  std::vector<std::string> spoken;

 private:
  const Console& console_;
};

struct RecorderFixture {
  RecorderFixture() {
    fake.dir.Write("EVENT.DAT", "");
    ctx.settings.printerOn = 1;
    ctx.settings.fileOn = 1;
    ctx.run.recorderMode = ComboMode;
  }
  std::vector<std::string> FileLines() const {
    std::vector<std::string> lines;
    std::string text = fake.dir.Read("EVENT.DAT");
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  fake::FakePlatform fake;
  MessageAtTone sink{fake.console};
  Speaker speaker{fake.clock, sink};
  // Its standing write fault fails the appends on request (the tests run as root, where file
  // permissions do not stop a write).
  fake::ScriptedFiles& files = fake.files;
  Platform platform{fake.clock, fake.console, fake.keyboard, speaker,
                    files,      fake.printer, fake.gamePort, fake.supervisor};
  Context ctx{platform};
};

TEST(EventRecorder, WritesOneLinePerEventOnPrinterAndFile) {
  using RecordFn = void (*)(Context&);
  struct Case {
    RecordFn record;
    std::string legend;
    std::string printerLine;
    std::string fileLine;
  };
  const std::string stamp = "on Mon., Jan. 15, 1990 at  9:05 am";
  const std::string legend18 = "Back Door Freezer!";
  const Case cases[] = {
      {RecordAlarm, "Front Door", "Front Door           Status: ALARM STATE   " + stamp,
       "Front Door            Status: *ALARM " + stamp},
      {RecordAcknowledged, "", std::string(21, ' ') + "Status: ACKNOWLEDGED  " + stamp,
       std::string(21, ' ') + " Status: *ACK** " + stamp},
      {RecordReturn, legend18, legend18 + "   Status: RETURN NORMAL " + stamp,
       legend18 + "    Status: RETURN " + stamp},
  };
  for (const Case& c : cases) {
    RecorderFixture f;
    f.ctx.currentLegend = c.legend;
    c.record(f.ctx);
    ASSERT_EQ(f.fake.printer.lines.size(), 1u) << c.printerLine;
    EXPECT_EQ(f.fake.printer.lines[0], c.printerLine);
    EXPECT_EQ(f.fake.printer.lines[0].size(), 77u);
    ASSERT_EQ(f.FileLines().size(), 1u) << c.fileLine;
    EXPECT_EQ(f.FileLines()[0], c.fileLine);
    EXPECT_EQ(f.FileLines()[0].size(), 71u);
    EXPECT_TRUE(f.sink.messages.empty()) << "no buzz without a failure";
  }
}

TEST(EventRecorder, StampsTheDateAndTimeOfTheEvent) {
  RecorderFixture f;
  f.fake.clock.start = {2025, 12, 7, 0, 23, 59, 0, 0};
  RecordAlarm(f.ctx);
  EXPECT_EQ(f.fake.printer.lines.at(0).substr(43), "on Sun., Dec.  7, 2025 at 11:59 pm");
  EXPECT_EQ(f.FileLines().at(0).substr(37), "on Sun., Dec.  7, 2025 at 11:59 pm");
}

TEST(EventRecorder, GoesOnlyWhereItsSwitchIsOne) {
  struct Case {
    int16_t printerOn;
    int16_t fileOn;
    size_t printed;
    size_t filed;
  };
  for (const Case& c : {Case{1, 0, 1, 0}, Case{0, 1, 0, 1}, Case{2, 2, 0, 0}}) {
    RecorderFixture f;
    f.ctx.settings.printerOn = c.printerOn;
    f.ctx.settings.fileOn = c.fileOn;
    RecordReturn(f.ctx);
    EXPECT_EQ(f.fake.printer.lines.size(), c.printed) << c.printerOn << "," << c.fileOn;
    EXPECT_EQ(f.FileLines().size(), c.filed) << c.printerOn << "," << c.fileOn;
  }
}

TEST(EventRecorder, PrinterFailureSwitchesPrintingOffAndStillFilesTheLine) {
  RecorderFixture f;
  f.fake.printer.results = {io::kDeviceNotReady};
  RecordAlarm(f.ctx);

  EXPECT_TRUE(f.fake.printer.lines.empty());
  EXPECT_EQ(f.FileLines().size(), 1u);
  EXPECT_EQ(f.sink.messages, std::vector<std::string>{" PRINTER ERROR! "});
  EXPECT_EQ(f.fake.Text(63, 23, 16), " PRINTER ERROR! ");
  EXPECT_EQ(f.fake.Attr(63, 23), kBlinkWhiteOnRed);
  EXPECT_EQ(f.fake.Text(34, 1, 1), "P");
  EXPECT_EQ(f.fake.Attr(34, 1), kBlinkYellowOnRed);
  EXPECT_EQ(f.ctx.settings.printerOn, 0);
  EXPECT_EQ(f.ctx.run.recorderMode, FileMode);

  // The failed event is not printed later; the next one is filed only.
  RecordAcknowledged(f.ctx);
  EXPECT_TRUE(f.fake.printer.lines.empty());
  EXPECT_EQ(f.FileLines().size(), 2u);
}

TEST(EventRecorder, EventFileDeletedDuringARunSwitchesFilingOff) {
  RecorderFixture f;
  f.ctx.settings.printerOn = 0;
  f.ctx.run.recorderMode = FileMode;
  RecordAlarm(f.ctx);
  ASSERT_EQ(f.FileLines().size(), 1u);
  std::filesystem::remove(f.fake.dir.Path() / "EVENT.DAT");

  RecordAcknowledged(f.ctx);
  EXPECT_EQ(f.sink.messages, std::vector<std::string>{" FILE NOT FOUND "});
  EXPECT_EQ(f.fake.Text(63, 23, 16), "  DISK ERROR    ");
  EXPECT_EQ(f.fake.Attr(63, 23), kBlinkWhiteOnRed);
  EXPECT_EQ(f.fake.Text(51, 1, 1), "F");
  EXPECT_EQ(f.fake.Attr(51, 1), kBlinkYellowOnRed);
  EXPECT_EQ(f.ctx.settings.fileOn, 0);
  EXPECT_EQ(f.ctx.run.recorderMode, NoMode);
  EXPECT_FALSE(f.fake.dir.Exists("EVENT.DAT")) << "the recorder never creates the file";
}

TEST(EventRecorder, FilingSwitchedBackOnWritesAgain) {
  RecorderFixture f;
  f.files.writeFault = io::kAccessDenied;
  RecordAlarm(f.ctx);
  EXPECT_EQ(f.sink.messages.at(0), " ACCESS DENIED! ");
  EXPECT_EQ(f.fake.Text(63, 23, 16), "  DISK ERROR    ");
  EXPECT_EQ(f.ctx.settings.fileOn, 0);
  EXPECT_EQ(f.ctx.run.recorderMode, PrinterMode);
  EXPECT_EQ(f.fake.printer.lines.size(), 1u);

  // What the F key does once the file is writable again.
  f.files.writeFault = 0;
  f.ctx.settings.fileOn = 1;
  RecordReturn(f.ctx);
  EXPECT_EQ(f.FileLines().size(), 1u);
  EXPECT_EQ(f.fake.printer.lines.size(), 2u);
  EXPECT_EQ(f.ctx.run.recorderMode, PrinterMode) << "only a failure recomputes the mode here";
}

// The consumer of the outbox's panel problems, in the words of a test.
struct ProblemSink : OutboxSink {
  void Post(ReportPtr report) override {
    if (const auto* problem = std::get_if<PanelProblem>(&report->what)) {
      problems.push_back(std::string(RecorderPartName(problem->part)) +
                         (problem->failing ? " failing " : " works ") +
                         std::to_string(problem->failures) + " " + problem->cause);
    }
  }
  std::vector<std::string> problems;
};

// Each failure is counted and reported; the log hears of a cause once and of the recovery.
TEST(EventRecorder, FailuresAreLoggedOncePerCauseAndReportedAsPanelProblems) {
  RecorderFixture f;
  ReportingPlatform reporting{f.platform, false};
  Context ctx{reporting.Wrapped()};
  ProblemSink sink;
  reporting.Attach(ctx, sink);
  ctx.settings = f.ctx.settings;
  ctx.run = f.ctx.run;
  const std::string denied = "EVENT.DAT: access denied for this user (I/O result 5)";

  f.files.writeFault = io::kAccessDenied;
  RecordAlarm(ctx);
  ctx.settings.fileOn = 1;  // the operator's F, the file still unwritable
  RecordAcknowledged(ctx);
  f.fake.printer.results = {io::kPrinterNoPaper};
  f.files.writeFault = 0;
  ctx.settings.fileOn = 1;
  RecordReturn(ctx);

  EXPECT_EQ(sink.problems, (std::vector<std::string>{
                               "event-file failing 1 " + denied,
                               "event-file failing 2 " + denied,
                               "printer failing 1 the printer: out of paper (I/O result 159)",
                               "event-file works 2 ",
                           }));
  EXPECT_EQ(f.fake.supervisor.notes,
            (std::vector<std::string>{
                "recorder: " + denied + "; its records are lost until it works again (failures: 1)",
                "recorder: the printer: out of paper (I/O result 159); its records are lost until "
                "it works again (failures: 1)",
                "recorder: EVENT.DAT works again (failures in this run: 2)",
            }));
  EXPECT_EQ(
      f.fake.supervisor.priorities,
      (std::vector<LogPriority>{LogPriority::Warning, LogPriority::Warning, LogPriority::Notice}))
      << "a failure is a warning in the journal, its end a notice";
}

TEST(EventRecorder, FailuresAreSpokenOnlyWithVoiceOn) {
  struct Case {
    const char* what;
    void (*fail)(RecorderFixture&);
    std::string spokenOver;
  };
  const Case cases[] = {
      {"heading",
       [](RecorderFixture& f) {
         f.fake.printer.results = {io::kPrinterNoPaper};
         PrintRecorderHeader(f.ctx);
       },
       "PRINTER NO PAPER"},
      {"printed line",
       [](RecorderFixture& f) {
         f.ctx.settings.fileOn = 0;
         f.fake.printer.results = {io::kDeviceNotReady};
         RecordAlarm(f.ctx);
       },
       " PRINTER ERROR! "},
      {"filed line",
       [](RecorderFixture& f) {
         f.ctx.settings.printerOn = 0;
         f.files.writeFault = io::kDiskWriteError;
         RecordReturn(f.ctx);
       },
       "  DISK ERROR    "},
  };
  for (const Case& c : cases) {
    for (int16_t voiceOn : {int16_t{0}, int16_t{1}}) {
      RecorderFixture f;
      f.ctx.settings.voiceOn = voiceOn;
      c.fail(f);
      EXPECT_FALSE(f.sink.messages.empty()) << c.what << ": the buzz sounds in any case";
      std::vector<std::string> spoken;
      if (voiceOn == 1) spoken = {c.spokenOver};
      EXPECT_EQ(f.sink.spoken, spoken) << c.what << ", voiceOn " << voiceOn;
    }
  }
}

TEST(EventRecorder, AppendsInPlaceOfATrailingCtrlZ) {
  RecorderFixture f;
  f.ctx.settings.printerOn = 0;
  f.fake.dir.Write("EVENT.DAT", "an old line\r\n\x1A");
  f.ctx.currentLegend = "Garage";
  RecordAlarm(f.ctx);
  EXPECT_EQ(f.fake.dir.Read("EVENT.DAT"),
            "an old line\r\nGarage                Status: *ALARM "
            "on Mon., Jan. 15, 1990 at  9:05 am\r\n");
}

TEST(PrintRecorderHeader, PrintsTheHeadingAfterATestLine) {
  RecorderFixture f;
  f.ctx.flags.printerReady = 1;
  PrintRecorderHeader(f.ctx);
  const std::vector<std::string>& lines = f.fake.printer.lines;
  ASSERT_EQ(lines.size(), 11u);
  for (size_t i : {0, 1, 3, 4, 5, 7, 8, 10}) EXPECT_EQ(lines[i], "") << "line " << i;
  EXPECT_EQ(lines[2].substr(0, 21), " The X.E.B.  Ver. 1.0");
  EXPECT_EQ(lines[2].size(), 76u);
  EXPECT_EQ(lines[6],
            "***************************** EVENT RECORDER *******************************");
  EXPECT_EQ(lines[9], std::string(76, '-'));
  EXPECT_EQ(f.ctx.flags.printerReady, 1);
  EXPECT_EQ(f.ctx.settings.printerOn, 1);
}

TEST(PrintRecorderHeader, FailedTestLineKeepsTheDeviceMessageDuringTheBuzz) {
  RecorderFixture f;
  f.ctx.flags.printerReady = 1;
  f.ctx.console.WriteAt(34, 1, "P");
  uint8_t letterAttr = f.fake.Attr(34, 1);
  f.fake.printer.results = {io::kPrinterNoPaper};
  PrintRecorderHeader(f.ctx);

  EXPECT_TRUE(f.fake.printer.lines.empty());
  EXPECT_EQ(f.sink.messages, std::vector<std::string>{"PRINTER NO PAPER"});
  EXPECT_EQ(f.fake.Text(63, 23, 16), " PRINTER ERROR! ");
  EXPECT_EQ(f.fake.Attr(63, 23), kBlinkWhiteOnRed);
  EXPECT_EQ(f.fake.Attr(34, 1), letterAttr) << "the P is not repainted";
  EXPECT_EQ(f.ctx.flags.printerReady, 0);
  EXPECT_EQ(f.ctx.settings.printerOn, 0);
  EXPECT_EQ(f.ctx.run.recorderMode, FileMode);
}

TEST(PrintRecorderHeader, StopsAtALaterFailureWithoutReportingIt) {
  RecorderFixture f;
  f.ctx.flags.printerReady = 1;
  f.fake.printer.results = {0, 0, io::kDeviceWriteFault};
  PrintRecorderHeader(f.ctx);
  EXPECT_EQ(f.fake.printer.lines.size(), 2u) << "no line after the failure is tried";
  EXPECT_EQ(f.fake.printer.results.size(), 0u);
  EXPECT_EQ(f.ctx.flags.printerReady, 1);
  EXPECT_TRUE(f.sink.messages.empty());
}

}  // namespace
}  // namespace zuduzer
