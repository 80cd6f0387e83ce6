#include "remote/mqtt/mqtt_publisher.hpp"

#include <nlohmann/json.hpp>

namespace zuduzer {

MqttPublisher::MqttPublisher(MqttConnection& connection, const MqttSettings& settings,
                             const std::string& hostName, OutboxQueue& reports)
    : connection_(connection),
      settings_(settings),
      topics_(settings.prefix),
      device_{settings.discoveryPrefix, NodeId(settings.clientId), "zuduzer " + hostName, "",
              false},
      reports_(reports) {}

void MqttPublisher::Prepare(KeyInjector* keys) {
  connection_.SetWill(topics_.status, "offline");
  if (keys != nullptr)
    commands_ = std::make_unique<MqttCommands>(connection_, topics_, view_, *keys);
  if (settings_.discovery) {
    connection_.Subscribe(settings_.discoveryPrefix + "/status",
                          [this](std::string_view payload, bool) {
                            if (payload == "online") discoveryDue_ = settings_.discovery;
                          });
  }
}

void MqttPublisher::OnConnection(bool up) {
  connectedDue_ = connectedDue_ || up;
}

int MqttPublisher::WaitMs() const {
  // A command waiting for the panel is looked at every second, so that its expiry is answered
  // in time.
  return commands_ && commands_->Waiting() ? 1000 : INT_MAX;
}

void MqttPublisher::Turn() {
  reports_.Wait(0);
  while (ReportPtr report = reports_.Pop()) Take(*report);
  if (commands_) commands_->Expire();
  PublishDue();
}

void MqttPublisher::LastWords() {
  connection_.Publish(topics_.status, "offline", true);
}

void MqttPublisher::Take(const Report& report) {
  const ViewChange change = view_.Apply(report);
  for (size_t i = 0; i < kPointCount; ++i) {
    PointDue& due = due_[i];
    due.state = due.state || change.states[i];
    due.trouble = due.trouble || change.troubles[i];
    if (change.legendsTold[i] && (change.legendTexts[i] || view_.LegendText(int(i) + 1).empty())) {
      due.legend = true;
      due.attributes = true;
      discoveryDue_ = true;
    }
  }
  statusDue_ = statusDue_ || change.scan;
  stageDue_ = stageDue_ || change.stage;
  voiceDue_ = voiceDue_ || change.voice;
  outputsDue_ = outputsDue_ || view_.Outputs() != outputs_;
  if (change.command != nullptr && commands_) commands_->OnDone(*change.command);
  if (const PointEvent* event = change.event) {
    due_[static_cast<size_t>(event->point - 1)].attributes = true;
    const std::optional<LocalDateTime>& started = view_.Started();
    const std::string run = started ? RunId(*started, UtcOffsetSeconds(*started)) : std::string();
    const nlohmann::ordered_json json = EventObject(*event, run, UtcOffsetSeconds(event->local));
    events_.push_back(json.dump());
    pointEvents_.push_back({event->point, PointEventObject(*event, json).dump()});
    if (pointEvents_.size() > static_cast<size_t>(settings_.queue)) pointEvents_.pop_front();
    if (events_.size() > static_cast<size_t>(settings_.queue)) {
      events_.pop_front();
      ++eventsDropped_;
      if (!dropLogged_)
        MqttConnection::Log("the event queue is full: the oldest events are dropped");
      dropLogged_ = true;
    }
  }
}

void MqttPublisher::OnConnected() {
  connectedDue_ = false;
  statusDue_ = true;
  stageDue_ = true;
  for (int k = 1; k <= kPointCount; ++k)
    due_[static_cast<size_t>(k - 1)] = {true, true, !view_.LegendText(k).empty(), true};
  voiceDue_ = view_.Voice().has_value();
  outputsDue_ = true;
  discoveryDue_ = settings_.discovery;
  droppedPublished_ = UINT64_MAX;
  dropLogged_ = false;
}

void MqttPublisher::PublishDiscovery() {
  discoveryDue_ = false;
  std::array<std::string, kPointCount> legends;
  for (int k = 1; k <= kPointCount; ++k) legends[static_cast<size_t>(k - 1)] = view_.LegendText(k);
  device_.remoteKeys = commands_ != nullptr;
  for (const DiscoveryMessage& message : PanelDiscovery(device_, topics_, legends))
    connection_.Publish(message.topic, message.payload, true);
}

void MqttPublisher::PublishOutputs() {
  const CommonOutputs now = view_.Outputs();
  auto onOff = [](bool on) { return on ? "ON" : "OFF"; };
  bool sent = connection_.Publish(topics_.horn, onOff(now.horn), true) &&
              connection_.Publish(topics_.Output("ringback"), onOff(now.ringback), true) &&
              connection_.Publish(topics_.Output("alarm"), onOff(now.alarm), true) &&
              connection_.Publish(topics_.Output("trouble"), onOff(now.trouble), true);
  if (!sent) return;
  outputs_ = now;
  outputsDue_ = false;
}

void MqttPublisher::PublishDue() {
  if (!connection_.Connected()) return;
  if (connectedDue_) OnConnected();
  if (statusDue_)
    statusDue_ =
        !connection_.Publish(topics_.status, view_.Scanning() ? "online" : "offline", true);
  if (stageDue_)
    stageDue_ = !connection_.Publish(topics_.stage, std::string(RunStageName(view_.Stage())), true);
  if (discoveryDue_ && settings_.discovery) PublishDiscovery();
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
  if (commands_) commands_->PublishResults();
  uint64_t dropped = eventsDropped_ + reports_.Dropped();
  if (dropped != droppedPublished_ && room()) {
    if (dropped != 0) MqttConnection::Log(std::to_string(dropped) + " events dropped in all");
    if (connection_.Publish(topics_.dropped, std::to_string(dropped), true))
      droppedPublished_ = dropped;
  }
  while (!events_.empty() && room()) {
    if (!connection_.Publish(topics_.event, events_.front(), false)) break;
    events_.pop_front();
  }
  while (!pointEvents_.empty() && room()) {
    const auto& [point, json] = pointEvents_.front();
    if (!connection_.Publish(topics_.PointEvents(point), json, false)) break;
    pointEvents_.pop_front();
  }
}

}  // namespace zuduzer
