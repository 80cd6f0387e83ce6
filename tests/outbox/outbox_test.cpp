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
#include "threaded.hpp"

namespace zuduzer {
namespace {

ZUDUZER_THREADED_SUITE(Outbox);
ZUDUZER_THREADED_SUITE(KeyInjection);
ZUDUZER_THREADED_SUITE(OutboxDemo);
ZUDUZER_THREADED_SUITE(OutboxDemoEvents);

struct CollectingSink : OutboxSink {
  void Post(ReportPtr report) override { reports.push_back(std::move(report)); }
  std::vector<ReportPtr> reports;
};

// A DEMO run on the fake machine with a consumer attached; the keys are typed or injected by a
// remote consumer, each when the run has reached the state before it.
struct ReportedDemo {
  // automatic: the sequence acknowledges and resets by itself, so the keys are 3, 3 and Q.
  explicit ReportedDemo(bool injected, bool automatic = false)
      : injected_(injected), automatic_(automatic) {
    ctx.settings.autoAcknowledge = automatic ? 1 : 0;
    ctx.settings.autoReset = automatic ? 1 : 0;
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
    ctx.outbox->OnPanelReady();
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
      if (const auto* event = std::get_if<PointEvent>(&what)) {
        story.push_back("event " + std::to_string(event->seq) + " " + std::to_string(event->point) +
                        " " + std::string(EventKindName(event->kind)) + " " +
                        std::string(KeySourceName(event->source)));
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
      reporting.Keys().Inject({static_cast<uint8_t>(key[0]), KeySource::Mqtt, step_, 0});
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
    const std::function<bool()> dueAutomatic[] = {
        [] { return true; },
        [&] { return Code() == "AA" && ctx.demo[2].demoArmed == 0; },
        [&] { return Seq() == SequenceState::Normal && Code() == "NO"; },
    };
    static constexpr const char* kKeysAutomatic[] = {"3", "3", "Q"};
    if (automatic_) {
      if (step_ < std::size(kKeysAutomatic) && dueAutomatic[step_]()) Press(kKeysAutomatic[step_]);
    } else if (step_ < std::size(kKeys) && due[step_]()) {
      Press(kKeys[step_]);
    }
  }

  bool injected_;
  bool automatic_;
  size_t step_ = 0;
};

class OutboxDemo : public testing::TestWithParam<bool> {};

TEST_P(OutboxDemo, OneAlarmCycleReachesTheConsumerInOrder) {
  ReportedDemo demo(GetParam());
  demo.Run();

  std::string by = GetParam() ? "mqtt" : "keyboard";
  EXPECT_EQ(demo.Story(), (std::vector<std::string>{
                              "start DEMO",
                              "frame NO",
                              "3 NO>AL POINT 3",
                              "event 1 3 ALARM auto",
                              "frame AL",
                              "record 3 ALARM printer taken file taken",
                              "3 AL>AA POINT 3",
                              "event 2 3 ACKNOWLEDGED " + by,
                              "record 3 ACKNOWLEDGED printer taken file taken",
                              "frame AA",
                              "3 AA>RN POINT 3",
                              "event 3 3 RETURN auto",
                              "frame RN",
                              "record 3 RETURN printer failed file taken",
                              "3 RN>NO POINT 3",
                              "event 4 3 RESET " + by,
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

// The events come whether or not the recorder writes; the automatic sequence acts as "auto".
TEST_P(OutboxDemo, EventsWithTheRecorderOffAndTheAutomaticSequence) {
  ReportedDemo demo(GetParam());
  demo.ctx.settings.printerOn = 0;
  demo.ctx.settings.fileOn = 0;
  demo.ctx.run.recorderMode = NoMode;
  demo.Run();
  std::vector<std::string> events;
  for (const std::string& line : demo.Story()) {
    if (line.starts_with("event") || line.starts_with("record")) events.push_back(line);
  }
  std::string by = GetParam() ? "mqtt" : "keyboard";
  EXPECT_EQ(events,
            (std::vector<std::string>{"event 1 3 ALARM auto", "event 2 3 ACKNOWLEDGED " + by,
                                      "event 3 3 RETURN auto", "event 4 3 RESET " + by}));

  ReportedDemo automatic(GetParam(), true);
  automatic.Run();
  events.clear();
  for (const std::string& line : automatic.Story()) {
    if (line.starts_with("event")) events.push_back(line);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"event 1 3 ALARM auto", "event 2 3 ACKNOWLEDGED auto",
                                              "event 3 3 RETURN auto", "event 4 3 RESET auto"}));
}

INSTANTIATE_TEST_SUITE_P(TypedOrInjected, OutboxDemo, testing::Bool());

// Points 1 and 6 in alarm, 1's contact back to normal, then one A acknowledges both: the
// recorder files both acknowledgements before 1's return, and the events come in the same order,
// with the recorder on or off.
TEST(OutboxDemoEvents, OneKeyPressesEventsFollowTheRecordsOrder) {
  auto run = [](bool recording) {
    fake::FakePlatform fake;
    ReportingPlatform reporting{fake.platform, true};
    Context ctx{reporting.Wrapped()};
    CollectingSink sink;
    reporting.Attach(ctx, sink);
    ctx.settings.fileOn = recording ? 1 : 0;
    ctx.run.recorderMode = recording ? FileMode : NoMode;
    fake.dir.Write("EVENT.DAT", "");
    fake.clock.limitUs = 20ull * 60 * 1000000;
    auto seq = [&](int k) { return ctx.points[k].sequenceState; };
    auto armed = [&](int k) { return ctx.demo[k - 1].demoArmed == 0; };
    const std::function<bool()> due[] = {
        [] { return true; },
        [&] { return seq(1) == SequenceState::Alarm && armed(1); },
        [&] { return seq(6) == SequenceState::Alarm && armed(6); },
        // While 1's alarm display polls the keys, so that its acknowledged display follows.
        [&] { return ctx.demo[0].demoContact == 0 && ctx.handledPoint == 1; },
        [&] { return seq(1) == SequenceState::Returned && seq(6) == SequenceState::Acknowledged; },
    };
    static constexpr const char* kKeys[] = {"1", "6", "1", "A", "Q"};
    size_t step = 0;
    fake.keyboard.onIdle = [&] {
      if (step < std::size(kKeys) && due[step]()) fake.keyboard.Type(kKeys[step++]);
    };
    DrawPanelFrame(ctx);
    ctx.outbox->OnRunStart("DEMO");
    ctx.outbox->OnPanelReady();
    RunDemoScan(ctx);
    ctx.outbox->OnRunEnd(0);
    EXPECT_EQ(step, std::size(kKeys));

    std::vector<std::string> events, records;
    uint64_t seqNo = 0;
    for (const ReportPtr& report : sink.reports) {
      if (const auto* event = std::get_if<PointEvent>(&report->what)) {
        EXPECT_EQ(event->seq, ++seqNo);
        if (event->kind == EventKind::Alarm) continue;
        events.push_back(std::to_string(event->point) + " " +
                         std::string(EventKindName(event->kind)) + " " +
                         std::string(KeySourceName(event->source)));
      }
      if (const auto* record = std::get_if<RecordWritten>(&report->what)) {
        if (record->kind == RecordKind::Alarm) continue;
        records.push_back(std::to_string(record->point) + " " +
                          std::string(RecordKindName(record->kind)));
      }
    }
    return std::pair{events, records};
  };

  auto [events, records] = run(true);
  EXPECT_EQ(records, (std::vector<std::string>{"1 ACKNOWLEDGED", "6 ACKNOWLEDGED", "1 RETURN"}));
  EXPECT_EQ(events, (std::vector<std::string>{"1 ACKNOWLEDGED keyboard", "6 ACKNOWLEDGED keyboard",
                                              "1 RETURN auto"}));
  EXPECT_EQ(run(false).first, events);
}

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

  // A write undone before the next wait shows nothing; a later row's change beside one undone
  // still does.
  const Cell was = ctx.console.At(1, 3);
  ctx.console.WriteAt(1, 3, "Y");
  ctx.console.Put(1, 3, was);
  clock.DelayMs(10);
  EXPECT_EQ(frames(), hidden + 1);
  ctx.console.WriteAt(1, 3, "Y");
  ctx.console.Put(80, 25, Cell{.ch = 'Z', .attr = was.attr});
  ctx.console.Put(1, 3, was);
  clock.DelayMs(10);
  ASSERT_EQ(frames(), hidden + 2);
  const auto& later = std::get<ScreenChanged>(sink.reports.back()->what);
  EXPECT_EQ(later.cells[2 * Console::kColumns], was);
  EXPECT_EQ(later.cells.back().ch, 'Z');
}

// Commands injected from two threads while the panel reads: every one arrives once, each
// thread's in its order, with its result; a flush discards typed keys, never a command.
TEST(KeyInjection, CommandsFromSeveralThreadsArriveOnceInOrderAndSurviveAFlush) {
  fake::FakePlatform fake;
  ReportingPlatform reporting(fake.platform, true);
  Context ctx(reporting.Wrapped());
  CollectingSink sink;
  reporting.Attach(ctx, sink);
  ctx.outbox->OnPanelReady();
  Keyboard& keyboard = reporting.Wrapped().keyboard;
  constexpr int kKeys = 2000;
  auto sender = [&](KeySource source, uint8_t first) {
    return std::thread([&reporting, source, first] {
      for (uint64_t i = 0; i < kKeys; ++i) {
        RemoteKey key{static_cast<uint8_t>(first + i % 100), source, i, 0};
        while (!reporting.Keys().Inject(key)) std::this_thread::yield();  // full: try again
      }
    });
  };
  std::thread mqtt = sender(KeySource::Mqtt, 1);
  std::thread web = sender(KeySource::Web, 101);
  // Read to the end whatever comes, so that the senders finish and are joined.
  int mqttSeen = 0, webSeen = 0;
  std::string firstOutOfOrder;
  while (mqttSeen + webSeen < 2 * kKeys) {
    uint8_t code = keyboard.ReadKey();  // waits for injected keys, testing at each pass
    const int expected = code <= 100 ? 1 + mqttSeen++ % 100 : 101 + webSeen++ % 100;
    if (code != expected && firstOutOfOrder.empty())
      firstOutOfOrder = std::to_string(code) + " where " + std::to_string(expected) + " was due";
  }
  mqtt.join();
  web.join();
  EXPECT_EQ(firstOutOfOrder, "");
  EXPECT_FALSE(keyboard.KeyPressed());
  size_t taken = 0;
  for (const ReportPtr& report : sink.reports) {
    if (const auto* done = std::get_if<CommandDone>(&report->what))
      taken += done->outcome == CommandOutcome::Taken ? 1 : 0;
  }
  EXPECT_EQ(taken, 2u * kKeys);

  // Acknowledge and reset sent together: the acknowledgement's flush drops the typed key that
  // came meanwhile, and the reset is read at the next key test.
  reporting.Keys().Inject({'A', KeySource::Mqtt, 1, 0});
  reporting.Keys().Inject({'R', KeySource::Web, 2, 0});
  ASSERT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 'A');
  fake.keyboard.Type("Q");
  keyboard.Flush();
  ASSERT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 'R');
  EXPECT_FALSE(keyboard.KeyPressed());
}

// Outside the scan loop (the set-up menu, the printer set-up) a command is refused at the next
// key test and never reaches the program; a command the panel does not take in time expires.
TEST(KeyInjection, RefusedOutsideTheScanAndExpiredWhenNotTakenInTime) {
  fake::FakePlatform fake;
  uint64_t nowUs = 0;
  ReportingPlatform reporting(fake.platform, true, [&nowUs] { return nowUs; });
  Context ctx(reporting.Wrapped());
  CollectingSink sink;
  reporting.Attach(ctx, sink);
  Keyboard& keyboard = reporting.Wrapped().keyboard;
  auto outcomes = [&] {
    std::string seen;
    for (const ReportPtr& report : sink.reports) {
      if (const auto* done = std::get_if<CommandDone>(&report->what))
        seen += std::string(CommandOutcomeName(done->outcome)) + " " +
                std::to_string(done->key.ticket) + ";";
    }
    return seen;
  };

  reporting.Keys().Inject({'A', KeySource::Mqtt, 1, 0});
  EXPECT_FALSE(keyboard.KeyPressed());
  EXPECT_EQ(outcomes(), "refused 1;");

  ctx.outbox->OnPanelReady();
  reporting.Keys().Inject({'R', KeySource::Mqtt, 2, 0});
  reporting.Keys().Inject({'V', KeySource::Web, 3, 0});
  nowUs += KeyInbox::kCommandLifeUs;  // the panel was busy for longer than a command lives
  EXPECT_FALSE(keyboard.KeyPressed()) << "an outlived command is not taken";
  std::vector<RemoteKey> expired;
  reporting.Keys().Expire(KeySource::Mqtt, expired);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].ticket, 2u);
  reporting.Keys().Expire(KeySource::Web, expired);
  EXPECT_EQ(expired.size(), 2u);
  EXPECT_EQ(outcomes(), "refused 1;");
}

TEST(KeyInjection, AFullInboxRefusesAndCountsInsteadOfGrowing) {
  KeyInbox inbox;
  size_t accepted = 0;
  for (size_t i = 0; i < KeyInbox::kCapacity + 10; ++i)
    accepted += inbox.Inject({'A', KeySource::Mqtt, i, 0}) ? 1 : 0;
  EXPECT_EQ(accepted, KeyInbox::kCapacity);
  EXPECT_EQ(inbox.Dropped(), 10u);
}

}  // namespace
}  // namespace zuduzer
