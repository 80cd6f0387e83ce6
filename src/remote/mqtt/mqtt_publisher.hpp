// The panel's publisher on the broker: it folds the outbox's reports into its view of the panel
// and publishes the panel's status and stage, each point's state, legend, trouble and
// attributes, each event, the voice, the count of events lost and Home Assistant discovery; with
// remote keys it drives the command reader. It runs on the connection's thread and never holds
// up the panel: the outbox queue drops and counts when it falls behind, and events wait in a
// bounded queue of its own, oldest dropped first, while the broker is away.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "outbox/key_inbox.hpp"
#include "remote/mqtt/mqtt_commands.hpp"
#include "remote/mqtt/mqtt_connection.hpp"
#include "remote/mqtt/mqtt_settings.hpp"
#include "remote/mqtt/payloads.hpp"
#include "remote/outbox_hub.hpp"
#include "remote/panel_view.hpp"

namespace zuduzer {

class MqttPublisher : public MqttConnection::Part {
 public:
  // settings: with the client id and prefix resolved; hostName names the device.
  MqttPublisher(MqttConnection& connection, const MqttSettings& settings,
                const std::string& hostName, OutboxQueue& reports);

  // Where Home Assistant links to the panel's page (the web mirror's).
  void LinkPage(const std::string& url) { device_.configurationUrl = url; }
  // Before the connection starts: the last will and the subscriptions; keys: where remote keys
  // go, null for none.
  void Prepare(KeyInjector* keys);

  int WakeFd() const override { return reports_.WakeFd(); }
  void OnConnection(bool up) override;
  void Turn() override;
  int WaitMs() const override;
  bool Sent() const override {
    return held_.empty() && events_.empty() && !unannounceDue_ &&
           !(commands_ && commands_->ResultsWaiting());
  }
  void LastWords() override;

 private:
  void Take(const Report& report);
  // The retained states due again when a refresh is.
  void RefreshIfDue();
  void OnConnected();
  // Announces the panel to Home Assistant: every config when all, else those that changed.
  void Announce(bool all);
  // At the end of a DEMO run that announced itself: its configs removed (while connected; a
  // DEMO that ends with the broker away leaves them).
  void Unannounce();
  void PublishDue();
  void PublishOutputs();  // the horn and the common outputs
  // An event's record came: the newest waiting event of its point and kind says how it went.
  void OnRecord(const RecordWritten& record);
  // The waiting events whose record came or whose wait is over go to the queues, in order;
  // all of them when all.
  void ReleaseEvents(bool all);
  void Queue(const nlohmann::ordered_json& json, EventKind kind, int point);

  MqttConnection& connection_;
  const MqttSettings& settings_;
  MqttTopics topics_;
  DiscoveryDevice device_;
  OutboxQueue& reports_;
  std::unique_ptr<MqttCommands> commands_;

  PanelView view_;
  // What is still to be published of each point.
  struct PointDue {
    bool state = true;
    bool trouble = true;
    bool legend = false;
    bool attributes = true;
  };
  std::array<PointDue, kPointCount> due_{};
  // Events waiting for their record (a reset has none), oldest first: each is published once its
  // record has come, or at the end of its wait as not recorded.
  struct HeldEvent {
    nlohmann::ordered_json json;
    int point = 1;
    EventKind kind = EventKind::Alarm;
    uint64_t untilUs = 0;  // on the monotonic time; 0: its record came (or it has none)
  };
  std::deque<HeldEvent> held_;
  // Records came in this run or nothing says otherwise: events wait for them. A wait that ends
  // without one (the recorder is off) stops the waiting until a record comes again.
  bool awaitRecords_ = true;
  // Records that came before their event (an acknowledgement of several points), newest last.
  std::deque<RecordWritten> earlyRecords_;
  std::deque<std::string> events_;                       // JSON, oldest first
  std::deque<std::pair<int, std::string>> pointEvents_;  // for the event entities, oldest first
  bool statusDue_ = false;
  uint64_t nextRefreshUs_ = 0;   // on the monotonic time; 0: none planned
  std::string_view statusSaid_;  // the status last handed to the connection
  bool stageDue_ = true;
  bool voiceDue_ = false;
  CommonOutputs outputs_;  // as last published
  bool outputsDue_ = true;
  bool outputsAll_ = true;  // all four are due, not only the changed ones
  bool problemDue_ = true;
  std::string problemSaid_;  // the problem's JSON as last published
  uint64_t eventsDropped_ = 0;
  uint64_t droppedPublished_ = 0;
  bool connectedDue_ = false;  // connected since the last publishing
  // Home Assistant discovery: in this run at all, every config due (a connection, Home
  // Assistant's birth), a config's facts changed (a legend); each config as last announced.
  const bool announces_;
  bool announceAll_ = false;
  bool announceChanged_ = false;
  bool unannounceDue_ = false;
  std::map<std::string, std::string> announced_;
  bool dropLogged_ = false;
};

}  // namespace zuduzer
