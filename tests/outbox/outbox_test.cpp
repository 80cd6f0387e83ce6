#include "outbox/outbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "annunciator/demo_scan.hpp"
#include "annunciator/observe.hpp"
#include "annunciator/panel.hpp"
#include "fakes/fake_platform.hpp"

namespace zuduzer {
namespace {

struct CollectingSink : OutboxSink {
  void Post(ReportPtr report) override { reports.push_back(std::move(report)); }
  std::vector<ReportPtr> reports;
};

// A DEMO run on the fake machine with a consumer attached; the keys are typed or injected by a
// remote consumer, each when the run has reached the state before it.
struct ReportedDemo {
  explicit ReportedDemo(bool injected) : injected_(injected) {
    reporting.Attach(ctx, sink);
    for (int k = 1; k <= kPointCount; ++k) ctx.legends[k] = "POINT " + std::to_string(k);
    ctx.settings.alarmStyle = Havic;
    ctx.settings.resetStyle = ConLow;
    ctx.settings.printerOn = 1;
    ctx.settings.fileOn = 1;
    ctx.run.recorderMode = ComboMode;
    fake.dir.Write("EVENT.DAT", "");
    fake.printer.results = {io::kOk, io::kOk, io::kPrinterNoPaper};
    fake.clock.limitUs = 20ull * 60 * 1000000;
    fake.keyboard.onIdle = [this] { OnPoll(); };
    DrawPanelFrame(ctx);
  }

  void Run() {
    ctx.outbox->OnRunStart("DEMO");
    RunDemoScan(ctx);
    ctx.outbox->OnRunEnd(0);
  }

  SequenceState Seq() const { return ctx.points[3].sequenceState; }
  std::string Code() const { return fake.Text(InfoOf(3).codeColumn, InfoOf(3).row, 2); }

  // The run told as the consumer saw it: every report, but a frame only where point 3's code
  // on the screen changes.
  std::vector<std::string> Story() const {
    std::vector<std::string> story;
    std::string shownCode;
    for (const ReportPtr& report : sink.reports) {
      const auto& what = report->what;
      if (const auto* start = std::get_if<RunStarted>(&what))
        story.push_back("start " + start->mode);
      if (const auto* change = std::get_if<PointChanged>(&what)) {
        story.push_back(std::to_string(change->point) + " " + std::string(StateCode(change->from)) +
                        ">" + std::string(StateCode(change->to)) + " " + change->legend);
      }
      if (const auto* record = std::get_if<RecordWritten>(&what)) {
        static constexpr const char* kDelivery[] = {"off", "taken", "failed"};
        story.push_back("record " + std::to_string(record->point) + " " +
                        std::string(RecordKindName(record->kind)) + " printer " +
                        kDelivery[static_cast<int>(record->printer)] + " file " +
                        kDelivery[static_cast<int>(record->file)]);
      }
      if (const auto* frame = std::get_if<ScreenChanged>(&what)) {
        const PointInfo& info = InfoOf(3);
        size_t at = static_cast<size_t>((info.row - 1) * Console::kColumns + info.codeColumn - 1);
        std::string code{static_cast<char>(frame->cells[at].ch),
                         static_cast<char>(frame->cells[at + 1].ch)};
        bool isCode = code == "NO" || code == "AL" || code == "AA" || code == "RN";
        if (isCode && code != shownCode) story.push_back("frame " + code);
        if (isCode) shownCode = code;
      }
      if (const auto* end = std::get_if<RunEnded>(&what)) {
        story.push_back("end " + std::to_string(end->exitCode));
      }
    }
    return story;
  }

  fake::FakePlatform fake;
  ReportingPlatform reporting{fake.platform, true};
  Context ctx{reporting.Wrapped()};
  CollectingSink sink;

 private:
  void Press(const char* key) {
    if (injected_) {
      reporting.Keys().InjectChar(static_cast<uint8_t>(key[0]));
    } else {
      fake.keyboard.Type(key);
    }
    ++step_;
  }
  void OnPoll() {
    const std::function<bool()> due[] = {
        [] { return true; },
        [&] { return Seq() == SequenceState::Alarm && ctx.demo[2].demoArmed == 0; },
        [&] { return Code() == "AA"; },
        [&] { return Seq() == SequenceState::Returned; },
        [&] { return Seq() == SequenceState::Normal && Code() == "NO"; },
    };
    static constexpr const char* kKeys[] = {"3", "A", "3", "R", "Q"};
    if (step_ < std::size(kKeys) && due[step_]()) Press(kKeys[step_]);
  }

  bool injected_;
  size_t step_ = 0;
};

class OutboxDemo : public testing::TestWithParam<bool> {};

TEST_P(OutboxDemo, OneAlarmCycleReachesTheConsumerInOrder) {
  ReportedDemo demo(GetParam());
  demo.Run();

  EXPECT_EQ(demo.Story(), (std::vector<std::string>{
                              "start DEMO",
                              "frame NO",
                              "3 NO>AL POINT 3",
                              "frame AL",
                              "record 3 ALARM printer taken file taken",
                              "3 AL>AA POINT 3",
                              "record 3 ACKNOWLEDGED printer taken file taken",
                              "frame AA",
                              "3 AA>RN POINT 3",
                              "frame RN",
                              "record 3 RETURN printer failed file taken",
                              "3 RN>NO POINT 3",
                              "frame NO",
                              "end 0",
                          }));

  // The records carry the lines as filed; the time never runs back; the last frame is the
  // screen the run ended on.
  std::vector<std::string> lines;
  uint64_t lastUs = 0;
  const ScreenChanged* lastFrame = nullptr;
  const PointChanged* lastChange = nullptr;
  for (const ReportPtr& report : demo.sink.reports) {
    EXPECT_GE(report->timeUs, lastUs);
    lastUs = report->timeUs;
    if (const auto* record = std::get_if<RecordWritten>(&report->what)) {
      lines.push_back(record->line + "\r\n");
    }
    if (const auto* frame = std::get_if<ScreenChanged>(&report->what)) lastFrame = frame;
    if (const auto* change = std::get_if<PointChanged>(&report->what)) lastChange = change;
  }
  std::string filed;
  for (const std::string& line : lines) filed += line;
  EXPECT_EQ(filed, demo.fake.dir.Read("EVENT.DAT"));
  ASSERT_NE(lastFrame, nullptr);
  EXPECT_TRUE(lastFrame->cells == demo.fake.console.AllCells());
  ASSERT_NE(lastChange, nullptr);
  EXPECT_EQ(lastChange->all, (std::array<PanelState, kPointCount>{}));
}

INSTANTIATE_TEST_SUITE_P(TypedOrInjected, OutboxDemo, testing::Bool());

TEST(Outbox, FramesOnlyWhenTheScreenOrAVisibleCursorChanges) {
  fake::FakePlatform fake;
  ReportingPlatform reporting(fake.platform, false);
  Context ctx(reporting.Wrapped());
  CollectingSink sink;
  reporting.Attach(ctx, sink);
  Clock& clock = ctx.platform.clock;
  auto frames = [&] { return sink.reports.size(); };

  clock.DelayMs(10);
  EXPECT_EQ(frames(), 1u);  // the first wait shows the screen
  ctx.console.GotoXY(5, 5);
  ctx.windows.HideCursor();
  clock.DelayMs(10);
  size_t hidden = frames();
  ctx.console.GotoXY(9, 9);  // a hidden cursor's move shows nothing
  clock.DelayMs(10);
  ctx.platform.keyboard.KeyPressed();
  EXPECT_EQ(frames(), hidden);
  ctx.console.WriteAt(1, 1, "X");
  clock.BiosTicks();
  ASSERT_EQ(frames(), hidden + 1);
  const auto& frame = std::get<ScreenChanged>(sink.reports.back()->what);
  EXPECT_EQ(frame.cells[0].ch, 'X');
  EXPECT_EQ(sink.reports.back()->timeUs, clock.NowUs());
}

// Keys injected from two threads while the panel reads: every key arrives once, each thread's
// in its order, a key without a character as its two codes together.
TEST(KeyInjection, KeysFromSeveralThreadsArriveWholeAndInOrder) {
  fake::FakePlatform fake;
  ReportingPlatform reporting(fake.platform, true);
  Keyboard& keyboard = reporting.Wrapped().keyboard;
  // Both threads together stay within the inbox, which would drop keys however slowly the panel
  // takes them.
  constexpr int kKeys = 1000;
  static_assert(3 * kKeys <= KeyInbox::kCapacity);
  std::thread chars([&] {
    for (int i = 0; i < kKeys; ++i) reporting.Keys().InjectChar(static_cast<uint8_t>(1 + i % 200));
  });
  std::thread scans([&] {
    for (int i = 0; i < kKeys; ++i) reporting.Keys().InjectScan(static_cast<uint8_t>(1 + i % 200));
  });
  int charsSeen = 0, scansSeen = 0;
  while (charsSeen + scansSeen < 2 * kKeys) {
    uint8_t code = keyboard.ReadKey();  // waits for injected keys, testing at each pass
    if (code == 0) {
      ASSERT_EQ(keyboard.ReadKey(), 1 + scansSeen++ % 200);
    } else {
      ASSERT_EQ(code, 1 + charsSeen++ % 200);
    }
  }
  chars.join();
  scans.join();
  EXPECT_FALSE(keyboard.KeyPressed());
  reporting.Keys().InjectChar('A');
  keyboard.Flush();  // an injected key counts as typed
  EXPECT_FALSE(keyboard.KeyPressed());
}

}  // namespace
TEST(KeyInjection, AFullInboxDropsAndCountsInsteadOfGrowing) {
  KeyInbox inbox;
  for (size_t i = 0; i < KeyInbox::kCapacity + 10; ++i) inbox.InjectChar('A');
  inbox.InjectScan(0x3B);  // two codes: refused whole, never half
  EXPECT_EQ(inbox.Dropped(), 12u);
}

}  // namespace zuduzer
