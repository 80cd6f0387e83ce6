/*
 * Folds the panel's reports into a view and sends what changed to the broker. Each Turn takes the
 * queued reports, which mark due flags, then releases events whose wait is over and publishes
 * whatever is due. A state's flag falls when the connection accepts the message, so a refused one
 * is tried again on a later turn. Events move from held_, where they wait for their record, to
 * events_ and pointEvents_, in order. Prepare has to run before the connection starts, since it
 * sets the will and the subscriptions.
 */
#include "remote/mqtt/mqtt_publisher.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// How long an event waits for its record: a record that fails comes after the panel's error
// buzz and speech; one that works comes at once.
constexpr uint64_t kRecordWaitUs = 3000000;

// One failed delivery, printer or file, is enough for false; any other outcome counts as recorded.
bool Recorded(const RecordWritten& record) {
  return record.printer != Delivery::Failed && record.file != Delivery::Failed;
}

}  // namespace

// settings is kept by reference and must outlive the publisher. A DEMO announces itself only with
// both discovery and demoDiscovery set.
MqttPublisher::MqttPublisher(MqttConnection& connection, const MqttSettings& settings,
                             const std::string& hostName, OutboxQueue& reports)
    : connection_(connection),
      settings_(settings),
      topics_(settings.prefix),
      device_{settings.discoveryPrefix, NodeId(settings.clientId), "zuduzer " + hostName, "",
              false},
      reports_(reports),
      announces_(settings.discovery && (!settings.demo || settings.demoDiscovery)) {}

void MqttPublisher::Prepare(KeyInjector* keys) {
  // The broker itself publishes the will if the connection breaks without a proper goodbye, so
  // readers do not keep seeing "online".
  connection_.SetWill(topics_.status, "offline");
  if (keys != nullptr)
    commands_ = std::make_unique<MqttCommands>(connection_, topics_, view_, *keys);
  // The callback just sets a flag; the next PublishDue that is connected and knows the legends
  // sends the configs.
  if (announces_) {
    connection_.Subscribe(settings_.haStatusTopic, [this](std::string_view payload, bool) {
      if (payload == "online") announceAll_ = true;
    });
  }
}

// A loss does not clear a pending true: PublishDue handles the flag once the connection is up.
void MqttPublisher::OnConnection(bool up) {
  connectedDue_ = connectedDue_ || up;
}

int MqttPublisher::WaitMs() const {
  // A command waiting for the panel is looked at every second, so that its expiry is answered
  // in time.
  int waitMs = commands_ && commands_->Waiting() ? 1000 : INT_MAX;
  // The time left is rounded up so that the thread does not wake just before the moment: 2500 us
  // gives 2500 / 1000 + 1 = 3 ms. The minimum is taken in 64 bits, so the cast to int cannot
  // overflow.
  if (nextRefreshUs_ != 0) {
    const uint64_t nowUs = MonotonicNowUs();
    const uint64_t untilMs = nextRefreshUs_ > nowUs ? (nextRefreshUs_ - nowUs) / 1000 + 1 : 0;
    waitMs = static_cast<int>(std::min<uint64_t>(untilMs, static_cast<uint64_t>(waitMs)));
  }
  // Looking at the front is enough, because ReleaseEvents never lets a later event pass it.
  if (!held_.empty() && held_.front().untilUs != 0) {
    const uint64_t nowUs = MonotonicNowUs();
    const uint64_t untilUs = held_.front().untilUs;
    const uint64_t untilMs = untilUs > nowUs ? (untilUs - nowUs) / 1000 + 1 : 0;
    waitMs = static_cast<int>(std::min<uint64_t>(untilMs, static_cast<uint64_t>(waitMs)));
  }
  return waitMs;
}

void MqttPublisher::RefreshIfDue() {
  // Without a connection the plan is dropped, so the first refresh after a reconnect comes a full
  // period later.
  if (settings_.refreshS <= 0 || !connection_.Connected()) {
    nextRefreshUs_ = 0;
    return;
  }
  const uint64_t nowUs = MonotonicNowUs();
  const uint64_t periodUs = static_cast<uint64_t>(settings_.refreshS) * 1000000;
  if (nextRefreshUs_ == 0) nextRefreshUs_ = nowUs + periodUs;  // a connection publishes them all
  if (nowUs < nextRefreshUs_) return;
  // Counted from now rather than from the missed moment, so a late turn causes one refresh and not
  // a series of them.
  nextRefreshUs_ = nowUs + periodUs;
  statusDue_ = true;
  for (PointDue& due : due_) due.state = due.trouble = true;
}

void MqttPublisher::Turn() {
  reports_.Wait(0);
  while (ReportPtr report = reports_.Pop()) Take(*report);
  // After the reports are taken, so that a record from this same batch still reaches its event
  // before the wait is judged over.
  ReleaseEvents(false);
  if (commands_) commands_->Expire();
  RefreshIfDue();
  PublishDue();
}

void MqttPublisher::LastWords() {
  // Said once: the run's end has mostly said it already.
  if (statusDue_ || statusSaid_ != "offline") connection_.Publish(topics_.status, "offline", true);
}

void MqttPublisher::Take(const Report& report) {
  // Has to be read before Apply, or the report that completes the legends could not be told from
  // later ones.
  const bool knewLegends = view_.LegendsKnown();
  const ViewChange change = view_.Apply(report);
  // The run's legends, once known, are all published (a blank one clears what an earlier run
  // left); then only a legend whose text changed, and the configs it names.
  const bool learnt = !knewLegends && view_.LegendsKnown();
  for (size_t i = 0; i < kPointCount; ++i) {
    PointDue& due = due_[i];
    // Flags are only ever added to here, so a change not yet published survives later reports that
    // do not touch the point.
    due.state = due.state || change.states[i];
    due.trouble = due.trouble || change.troubles[i];
    const bool legend = learnt || change.legendTexts[i];
    due.legend = due.legend || legend;
    due.attributes = due.attributes || legend;
  }
  announceChanged_ = announceChanged_ || change.legendTexts.any();
  // A DEMO's made-up panel goes with its run.
  if (settings_.demo && change.stage && view_.Stage() == RunStage::Stopped) unannounceDue_ = true;
  statusDue_ = statusDue_ || change.scan;
  stageDue_ = stageDue_ || change.stage;
  voiceDue_ = voiceDue_ || change.voice;
  // Compared with what was last published. If an output goes on and off again between two
  // publishings, the flag stays set but PublishOutputs finds no difference to send.
  outputsDue_ = outputsDue_ || view_.Outputs() != outputs_;
  if (change.command != nullptr && commands_) commands_->OnDone(*change.command);
  if (commands_ && change.run && !view_.Running()) commands_->OnRunEnded();
  if (const auto* record = std::get_if<RecordWritten>(&report.what)) OnRecord(*record);
  if (std::holds_alternative<PanelProblem>(report.what) || change.run)
    problemDue_ = problemDue_ || ProblemJson(view_) != problemSaid_;
  // A new run waits for records again, and leftovers of the previous run must not be matched to
  // its events.
  if (change.run && view_.Running()) {
    awaitRecords_ = true;
    earlyRecords_.clear();
  }
  if (const PointEvent* event = change.event) {
    // Points count from 1, the array from 0.
    due_[static_cast<size_t>(event->point - 1)].attributes = true;
    const std::optional<LocalDateTime>& started = view_.Started();
    const std::string run = started ? RunId(*started, UtcOffsetSeconds(*started)) : std::string();
    HeldEvent held{EventObject(*event, run, UtcOffsetSeconds(event->local)), event->point,
                   event->kind, 0};
    // A reset keeps untilUs at 0 and so is released without waiting.
    if (event->kind != EventKind::Reset) {
      auto early = std::find_if(earlyRecords_.rbegin(), earlyRecords_.rend(), [&](auto& r) {
        return r.point == event->point && static_cast<EventKind>(r.kind) == event->kind;
      });
      if (early != earlyRecords_.rend()) {
        held.json["recorded"] = Recorded(*early);
        // A reverse iterator's base() is one element further on, hence the step first: for the
        // record at index 2, early.base() is index 3 and std::next(early).base() is index 2.
        earlyRecords_.erase(std::next(early).base());
      } else if (awaitRecords_) {
        held.untilUs = MonotonicNowUs() + kRecordWaitUs;
      } else {
        held.json["recorded"] = false;
      }
    }
    held_.push_back(std::move(held));
    // The newest of the queue's length are kept, waiting or not.
    while (held_.size() + events_.size() > static_cast<size_t>(settings_.queue)) {
      // What is in events_ was released before anything still in held_, so it is older and goes
      // first. With a queue of 100, 60 in events_ and 41 in held_ make 101, and one leaves
      // events_.
      if (!events_.empty()) {
        events_.pop_front();
      } else {
        held_.pop_front();
      }
      ++eventsDropped_;
      if (!dropLogged_)
        MqttConnection::Log("the event queue is full: the oldest events are dropped");
      dropLogged_ = true;
    }
  }
  // What the run did not record by its end, it never will.
  if (change.run && !view_.Running()) ReleaseEvents(true);
}

// Searches from the newest event and skips those already answered. With two alarms of point 3
// waiting, the first record marks the newer and the next one the older. A record without a match
// is kept for an event still to come, kPointCount of them at most.
void MqttPublisher::OnRecord(const RecordWritten& record) {
  awaitRecords_ = true;
  auto kind = static_cast<EventKind>(record.kind);
  for (auto e = held_.rbegin(); e != held_.rend(); ++e) {
    if (e->untilUs == 0 || e->point != record.point || e->kind != kind) continue;
    e->json["recorded"] = Recorded(record);
    e->untilUs = 0;
    return;
  }
  earlyRecords_.push_back(record);
  if (earlyRecords_.size() > kPointCount) earlyRecords_.pop_front();
}

void MqttPublisher::ReleaseEvents(bool all) {
  const uint64_t nowUs = MonotonicNowUs();
  while (!held_.empty()) {
    HeldEvent& e = held_.front();
    if (e.untilUs != 0) {
      // Later events may already have their record, but they stay behind this one to keep the
      // order.
      if (!all && nowUs < e.untilUs) return;
      e.json["recorded"] = false;
      // After a wait that ran out, new events are queued at once as not recorded, instead of each
      // waiting its 3 seconds. A release forced by the run's end proves nothing about the
      // recorder, so waiting stays on.
      awaitRecords_ = all;  // no record at all: the recorder is off
    }
    Queue(e.json, e.kind, e.point);
    held_.pop_front();
  }
}

void MqttPublisher::Queue(const nlohmann::ordered_json& json, EventKind kind, int point) {
  events_.push_back(json.dump());
  PointEvent event;
  event.kind = kind;
  pointEvents_.push_back({point, PointEventObject(event, json).dump()});
  // Trimmed separately, as the limit in Take counts only held_ and events_.
  if (pointEvents_.size() > static_cast<size_t>(settings_.queue)) pointEvents_.pop_front();
}

void MqttPublisher::OnConnected() {
  connectedDue_ = false;
  statusDue_ = true;
  stageDue_ = true;
  // Legends stay out until they are known, so that blanks do not replace the retained ones.
  for (PointDue& due : due_) due = {true, true, view_.LegendsKnown(), true};
  voiceDue_ = view_.Voice().has_value();
  announceAll_ = true;
  outputsDue_ = true;
  outputsAll_ = true;
  problemDue_ = true;
  // A value that no real count reaches, so the count is published on each connection, even when it
  // is 0.
  droppedPublished_ = UINT64_MAX;
  dropLogged_ = false;
}

void MqttPublisher::Announce(bool all) {
  announceAll_ = false;
  announceChanged_ = false;
  std::array<std::string, kPointCount> legends;
  for (int k = 1; k <= kPointCount; ++k) legends[static_cast<size_t>(k - 1)] = view_.LegendText(k);
  device_.remoteKeys = commands_ != nullptr;
  for (DiscoveryMessage& message : PanelDiscovery(device_, topics_, legends)) {
    // A topic not announced before gets an empty string here, which differs from its payload, so
    // it is sent even when all is false.
    std::string& last = announced_[message.topic];
    if (!all && last == message.payload) continue;
    connection_.Publish(message.topic, message.payload, true);
    last = std::move(message.payload);
  }
}

void MqttPublisher::Unannounce() {
  unannounceDue_ = false;
  // Dropped too, or the same PublishDue would announce the panel again right after removing it.
  announceAll_ = announceChanged_ = false;
  for (auto& [topic, payload] : announced_) {
    // An empty retained message makes the broker forget the config. The entry stays in the map as
    // empty, so a second call sends nothing for it.
    if (!payload.empty()) connection_.Publish(topic, "", true);
    payload.clear();
  }
}

void MqttPublisher::PublishOutputs() {
  const CommonOutputs now = view_.Outputs();
  struct Output {
    std::string topic;
    bool CommonOutputs::*on;
  };
  const Output outputs[] = {{topics_.horn, &CommonOutputs::horn},
                            {topics_.Output("ringback"), &CommonOutputs::ringback},
                            {topics_.Output("alarm"), &CommonOutputs::alarm},
                            {topics_.Output("trouble"), &CommonOutputs::trouble}};
  // Each connection hears all four; after that, only the ones that changed.
  for (const Output& output : outputs) {
    const bool on = now.*output.on;
    if (!outputsAll_ && on == outputs_.*output.on) continue;
    // On a refusal both flags stay set and a later turn starts over; outputs_ already holds the
    // values that were accepted.
    if (!connection_.Publish(output.topic, on ? "ON" : "OFF", true)) return;
    outputs_.*output.on = on;
  }
  outputsAll_ = false;
  outputsDue_ = false;
}

void MqttPublisher::PublishDue() {
  if (!connection_.Connected()) return;
  // Comes before the other checks because it sets the flags they test.
  if (connectedDue_) OnConnected();
  if (statusDue_) {
    const char* status = view_.Scanning() ? "online" : "offline";
    statusDue_ = !connection_.Publish(topics_.status, status, true);
    if (!statusDue_) statusSaid_ = status;
  }
  if (stageDue_)
    stageDue_ = !connection_.Publish(topics_.stage, std::string(RunStageName(view_.Stage())), true);
  if (unannounceDue_) Unannounce();
  // The first announcement waits for the legends, so that Home Assistant never names the
  // entities by their points in between.
  if (announces_ && view_.LegendsKnown() && view_.Stage() != RunStage::Stopped &&
      (announceAll_ || announceChanged_))
    Announce(announceAll_);
  // Asked again before each message, since each one accepted may use up the room; what does not
  // fit keeps its flag for a later turn.
  auto room = [this] { return connection_.Room(); };
  for (int k = 1; k <= kPointCount && room(); ++k) {
    PointDue& due = due_[static_cast<size_t>(k - 1)];
    const PanelView::Point& p = view_.At(k);
    if (due.state)
      due.state = !connection_.Publish(topics_.State(k), std::string(StateCode(p.state)), true);
    if (due.trouble && room())
      due.trouble =
          !connection_.Publish(topics_.Trouble(k), std::string(TroubleWord(p.trouble)), true);
    if (due.legend && room())
      due.legend = !connection_.Publish(topics_.Legend(k), p.legendText, true);
    if (due.attributes && room()) {
      std::string attributes = AttributesJson(p.legendText, p.last ? &*p.last : nullptr,
                                              p.last ? UtcOffsetSeconds(p.last->local) : 0);
      due.attributes = !connection_.Publish(topics_.Attributes(k), attributes, true);
    }
  }
  if (voiceDue_ && view_.Voice() && room())
    voiceDue_ = !connection_.Publish(topics_.voice, *view_.Voice() ? "ON" : "OFF", true);
  if (outputsDue_ && room()) PublishOutputs();
  if (problemDue_ && room()) {
    std::string problem = ProblemJson(view_);
    problemDue_ = !connection_.Publish(topics_.problem, problem, true);
    // Remembered only once accepted, because Take compares new problems with it.
    if (!problemDue_) problemSaid_ = std::move(problem);
  }
  if (commands_) commands_->PublishResults();
  // Reports lost in the outbox and events lost from this publisher's queue are added up.
  uint64_t dropped = eventsDropped_ + reports_.Dropped();
  if (dropped != droppedPublished_ && room()) {
    if (dropped != 0) MqttConnection::Log(std::to_string(dropped) + " events dropped in all");
    if (connection_.Publish(topics_.dropped, std::to_string(dropped), true))
      droppedPublished_ = dropped;
  }
  // Events go after the states and are not retained, so a late subscriber does not take an old one
  // for news. Each is removed only once accepted, which keeps the order across refusals.
  while (!events_.empty() && room()) {
    if (!connection_.Publish(topics_.event, events_.front(), false)) break;
    events_.pop_front();
  }
  while (!pointEvents_.empty() && room()) {
    // These refer into the front element, so the pop has to come last.
    const auto& [point, json] = pointEvents_.front();
    if (!connection_.Publish(topics_.PointEvents(point), json, false)) break;
    pointEvents_.pop_front();
  }
}

}  // namespace zuduzer
