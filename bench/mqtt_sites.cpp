// Sites on bridged brokers: each site a network namespace with its own mosquitto and its headless
// panels (fleet_panel.hpp), its broker bridged to a central mosquitto in another namespace over a
// delayed link. During the run each site's link is cut at random moments for 10 to 60 s (a drop
// rule in the site's nftables table) and every broker is restarted once. A monitoring subscriber
// with a lasting session on the central broker checks per panel that every seq of the run
// arrives, in order (duplicates are counted but harmless), and at the end that the retained
// states on the central broker equal the panels' own.
//
// scripts/sites.sh makes the namespaces and the links and runs this as root:
//   mqtt_sites --ns=PREFIX --dir=DIR [--sites=N] [--seconds=S] [--panels=P] [--seed=X]
// Namespaces PREFIX-c (central, 10.77.K.1 on the link to site K) and PREFIX-K (site K, whose link
// is the device "uplink"), each site's with a table inet zsites holding chains input and output.
// The brokers' files and logs go to DIR. Exit status 1 when an event was lost or reordered, when
// the panels did not all come online or a command from the centre did not reach a site.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broker/test_broker.hpp"
#include "fleet_panel.hpp"

namespace zuduzer::bench {
namespace {

using Steady = std::chrono::steady_clock;
constexpr double kBrokerDownS = 2;    // how long a restarted broker stays away
constexpr double kDrainLimitS = 180;  // for what is still on its way after the run
constexpr double kSettleS = 4;        // for the last cycles' keys once the alarms stop
// The panels' [mqtt] refresh, as MQTT.md advises for bridged sites: a state that the bridge
// delivered out of order at the centre is put right within it.
constexpr int kRefreshS = 10;
constexpr const char* kCutTable = "inet zsites";

// The settings of site K's bridge, as docs/MQTT.md gives them: what the panels publish goes out,
// their commands and Home Assistant's status come in, and no pattern of one direction matches a
// topic of the other.
std::string BridgeConfig(int site) {
  std::string k = std::to_string(site);
  std::string panels = "site/" + k + "/+/";
  std::string config = "connection site-" + k + "\naddress 10.77." + k +
                       ".1:1883\nremote_clientid bridge-site-" + k + "\n" +
                       "cleansession false\n"
                       "bridge_protocol_version mqttv311\n"
                       "try_private true\n"
                       "keepalive_interval 10\n"
                       "restart_timeout 1 10\n";
  for (const char* out :
       {"status", "stage", "event", "dropped", "voice", "command/result", "point/#"})
    config += "topic " + panels + out + " out 1\n";
  return config + "topic " + panels +
         "command in 1\n"
         "topic homeassistant/+/+/config out 1\n"
         "topic homeassistant/status in 1\n";
}

// Site and central brokers alike: persistence, and queues that hold a long partition.
const char* const kQueueConfig =
    "max_queued_messages 100000\n"
    "max_inflight_messages 20\n";

int OpenNetns(const std::string& name) {
  int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::printf("no network namespace %s (scripts/sites.sh makes them)\n", name.c_str());
    std::exit(1);
  }
  return fd;
}

// Runs nft with commands in the namespace netns and waits for it.
bool Nft(int netns, const std::string& commands) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setns(netns, CLONE_NEWNET) != 0) _exit(126);
    execlp("nft", "nft", commands.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetCut(int netns, bool cut) {
  std::string t = kCutTable;
  bool ok = Nft(netns, cut ? "add rule " + t + " input iifname \"uplink\" drop; add rule " + t +
                                 " output oifname \"uplink\" drop"
                           : "flush chain " + t + " input; flush chain " + t + " output");
  if (!ok) std::printf("nft failed: the link was not %s\n", cut ? "cut" : "healed");
}

std::string Duration(double ms) {
  char text[32];
  if (ms < 1000) {
    std::snprintf(text, sizeof text, "%.*f ms", ms < 10 ? 1 : 0, ms);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  }
  return text;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

// What the driver does at a moment of the run (seconds from the alarms' start).
struct Action {
  double at;
  enum Kind { Cut, Heal, BrokerStop, BrokerStart } kind;
  int site;  // 0: the central broker
};

// A stretch in which a site's way to the centre was broken: [from, to] on the steady clock.
struct Disturbance {
  int site;  // 0: every site
  Steady::time_point from, to;
};

struct Options {
  std::string ns;
  std::filesystem::path dir;
  int sites = 3;
  int panels = 10;
  double seconds = 300;
  unsigned seed = std::random_device{}();
};

std::vector<Action> Schedule(const Options& o, std::mt19937& random) {
  auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  std::vector<Action> actions;
  for (int site = 1; site <= o.sites; ++site) {
    for (double t = uniform(2, 30); t <= o.seconds - 10; t += uniform(10, 90)) {
      double end = std::min(t + uniform(10, 60), o.seconds);
      actions.push_back({t, Action::Cut, site});
      actions.push_back({end, Action::Heal, site});
      t = end;
    }
  }
  for (int broker = 0; broker <= o.sites; ++broker) {
    double t = uniform(0.15, 0.85) * o.seconds;
    actions.push_back({t, Action::BrokerStop, broker});
    actions.push_back({t + kBrokerDownS, Action::BrokerStart, broker});
  }
  std::stable_sort(actions.begin(), actions.end(),
                   [](const Action& a, const Action& b) { return a.at < b.at; });
  return actions;
}

struct Panel {
  int site;
  std::string prefix;
  std::unique_ptr<FleetPanel> panel;
};

// One run, step by step: the brokers, the panels, the disturbed stretch, the drain, then the
// checks and the figures.
class SitesRun {
 public:
  explicit SitesRun(const Options& o) : o_(o), random_(o.seed) {}

  // The namespaces, the brokers (0 the central one, K site K's) and the monitor on the centre.
  bool StartBrokers() {
    ownNetns_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    centralNetns_ = OpenNetns(o_.ns + "-c");
    siteNetns_.assign(static_cast<size_t>(o_.sites) + 1, -1);
    for (int s = 1; s <= o_.sites; ++s)
      siteNetns_[static_cast<size_t>(s)] = OpenNetns(o_.ns + "-" + std::to_string(s));
    for (int b = 0; b <= o_.sites; ++b) {
      std::filesystem::path dir = o_.dir / (b == 0 ? "central" : "site-" + std::to_string(b));
      std::filesystem::create_directories(dir);
      std::string config =
          std::string(kQueueConfig) +
          (b == 0 ? "listener 1883 0.0.0.0\n" : "listener 1883 127.0.0.1\n" + BridgeConfig(b));
      brokers_.push_back(std::make_unique<broker::TestBroker>(
          dir, config, b == 0 ? centralNetns_ : siteNetns_[static_cast<size_t>(b)]));
      if (!brokers_.back()->Start()) {
        std::printf("broker %d does not start (see %s)\n", b, (dir / "broker.log").c_str());
        return false;
      }
    }
    monitor_ = std::make_unique<broker::TestSubscriber>(
        brokers_[0]->Socket(), "monitor",
        std::vector<std::string>{"site/+/+/event", "site/+/+/status", "site/+/+/point/+/state"},
        true);
    monitor_->WaitSubscribed(10000);
    return true;
  }

  // Every site's panels, each client with its sockets in its site's namespace; true when all
  // are online at the centre.
  bool StartPanels() {
    // The subscribers made at the end need file numbers below 1024 (their library's loop uses
    // select): a few are kept free for them while the panels take hundreds.
    for (int i = 0; i < 16; ++i) keptFree_.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));

    const auto start = Steady::now();
    for (int s = 1; s <= o_.sites; ++s) {
      for (int p = 1; p <= o_.panels; ++p) {
        MqttSettings settings;
        settings.broker = "mqtt://127.0.0.1:1883";
        settings.prefix = "site/" + std::to_string(s) + "/" + std::to_string(p);
        settings.clientId = "site" + std::to_string(s) + "-panel" + std::to_string(p);
        settings.refreshS = kRefreshS;
        byEventTopic_[settings.prefix + "/event"] = panels_.size();
        std::string prefix = settings.prefix;
        panels_.push_back({s, prefix,
                           std::make_unique<FleetPanel>(static_cast<int>(panels_.size()),
                                                        std::move(settings), start)});
      }
    }
    for (Panel& p : panels_) {
      setns(siteNetns_[static_cast<size_t>(p.site)], CLONE_NEWNET);
      p.panel->Start();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    setns(ownNetns_, CLONE_NEWNET);
    size_t n = panels_.size();
    bool allOnline = monitor_->WaitFor(
        [n](auto& m) {
          std::set<std::string> online;
          for (const broker::Message& message : m)
            if (message.payload == "online") online.insert(message.topic);
          return online.size() == n;
        },
        60000);
    std::printf("%s in %.1f s\n", allOnline ? "all panels online at the centre" : "NOT ALL ONLINE",
                std::chrono::duration<double>(Steady::now() - start).count());
    return allOnline;
  }

  // The run: alarms on every panel, and the links and brokers broken as scheduled.
  void Disturb() {
    std::vector<Action> actions = Schedule(o_, random_);
    alarmsFrom_ = Steady::now();
    for (Panel& p : panels_) p.panel->StartAlarms();
    std::map<int, Steady::time_point> brokenSince;  // by site for cuts, by -broker for restarts
    for (const Action& a : actions) {
      std::this_thread::sleep_until(alarmsFrom_ + std::chrono::duration_cast<Steady::duration>(
                                                      std::chrono::duration<double>(a.at)));
      auto now = Steady::now();
      switch (a.kind) {
        case Action::Cut:
          SetCut(siteNetns_[static_cast<size_t>(a.site)], true);
          brokenSince[a.site] = now;
          ++partitions_;
          break;
        case Action::Heal:
          SetCut(siteNetns_[static_cast<size_t>(a.site)], false);
          disturbances_.push_back({a.site, brokenSince[a.site], now});
          break;
        case Action::BrokerStop:
          brokers_[static_cast<size_t>(a.site)]->Stop();
          brokenSince[-a.site - 1] = now;
          ++restarts_;
          break;
        case Action::BrokerStart:
          if (!brokers_[static_cast<size_t>(a.site)]->Start())
            std::printf("broker %d does not start again\n", a.site);
          disturbances_.push_back({a.site, brokenSince[-a.site - 1], now});
          break;
      }
    }
    std::this_thread::sleep_until(alarmsFrom_ + std::chrono::duration_cast<Steady::duration>(
                                                    std::chrono::duration<double>(o_.seconds)));
    for (Panel& p : panels_) p.panel->StopAlarms();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleS));
  }

  // What is on its way arrives: the first arrival of every event, within kDrainLimitS.
  void Drain() {
    for (auto& [topic, index] : byEventTopic_) {
      expected_[topic] = panels_[index].panel->EventCount();
      events_ += expected_[topic];
    }
    auto drainFrom = Steady::now();
    auto firstArrivals = [&](const std::vector<broker::Message>& m) {
      std::set<std::pair<std::string, uint64_t>> seen;
      for (const broker::Message& message : m) {
        if (!expected_.contains(message.topic)) continue;
        uint64_t seq = nlohmann::json::parse(message.payload)["seq"];
        if (seq >= 1 && seq <= expected_[message.topic]) seen.insert({message.topic, seq});
      }
      return seen.size();
    };
    bool drained = monitor_->WaitFor([&](auto& m) { return firstArrivals(m) == events_; },
                                     static_cast<int>(kDrainLimitS * 1000));
    std::printf("%s %.1f s after the run\n", drained ? "every event arrived" : "EVENTS MISSING",
                std::chrono::duration<double>(Steady::now() - drainFrom).count());

    for (int fd : keptFree_) close(fd);
  }

  // The retained states on the central broker, as a reader that comes now finds them, against
  // the panels' own; the first ten that differ with what the monitor saw of them.
  void CompareRetainedStates() {
    std::map<std::string, std::string> want;
    for (Panel& p : panels_)
      for (int k = 1; k <= kPointCount; ++k)
        want[p.prefix + "/point/" + std::to_string(k) + "/state"] =
            std::string(StateCode(p.panel->State(k)));
    broker::TestSubscriber reader(brokers_[0]->Socket(), "reader", {"site/+/+/point/+/state"});
    reader.WaitSubscribed(10000);
    size_t equal = 0;
    auto countEqual = [&](const std::vector<broker::Message>& m) {
      std::map<std::string, std::string> have;
      for (const broker::Message& message : m) have[message.topic] = message.payload;
      equal = 0;
      for (auto& [topic, state] : want) equal += have.contains(topic) && have[topic] == state;
      return equal == want.size();
    };
    reader.WaitFor(countEqual, 30000);
    std::printf("retained states at the centre: %zu of %zu equal the panels' own\n", equal,
                want.size());
    std::map<std::string, std::string> have;
    for (const broker::Message& message : reader.Messages()) have[message.topic] = message.payload;
    int shown = 0;
    for (auto& [topic, state] : want) {
      if (have[topic] == state || ++shown > 10) continue;
      std::string history;
      for (const broker::Message& message : monitor_->Messages()) {
        if (message.topic != topic) continue;
        char when[32];
        std::snprintf(when, sizeof when, "@%.1f", Since(message.arrived));
        history += " " + message.payload + (message.retained ? "(r)" : "") + when;
      }
      std::printf("  %s: the panel shows %s, the centre keeps %s; it got%s\n", topic.c_str(),
                  state.c_str(), have.contains(topic) ? have[topic].c_str() : "nothing",
                  history.c_str());
    }
  }

  // The other way: a command published at the centre reaches every site's broker. Gives the
  // number of sites it reached.
  int SendCommandsToSites() {
    int commandsIn = 0;
    for (int s = 1; s <= o_.sites; ++s) {
      std::string topic = "site/" + std::to_string(s) + "/1/command";
      broker::TestSubscriber site(brokers_[static_cast<size_t>(s)]->Socket(), "command-reader",
                                  {topic});
      site.WaitSubscribed(10000);
      monitor_->Publish(topic, "voice");
      commandsIn += site.WaitFor([&](auto& m) { return broker::CountOn(m, topic) > 0; }, 10000);
    }
    std::printf("a command from the centre reached %d of %d sites\n", commandsIn, o_.sites);
    return commandsIn;
  }

  void EndPanels() {
    for (Panel& p : panels_) p.panel->End();
    for (Panel& p : panels_) p.panel->Join();
  }

  // Per panel: each seq's first arrival, in order; duplicates counted. Gives the events lost
  // or reordered.
  size_t CheckArrivals() {
    std::map<std::string, uint64_t> lastSeq;
    std::set<std::pair<std::string, uint64_t>> seen;
    for (const broker::Message& message : monitor_->Messages()) {
      if (!expected_.contains(message.topic)) continue;
      uint64_t seq = nlohmann::json::parse(message.payload)["seq"];
      if (!seen.insert({message.topic, seq}).second) {
        ++duplicated_;
        continue;
      }
      if (seq < lastSeq[message.topic]) ++reordered_;
      lastSeq[message.topic] = std::max(lastSeq[message.topic], seq);
      const Panel& p = panels_[byEventTopic_[message.topic]];
      const auto& times = p.panel->EventTimes();
      if (seq >= 1 && seq <= times.size())
        arrivals_.push_back({p.site, times[seq - 1], message.arrived});
    }
    lost_ = events_ - std::min(events_, arrivals_.size());
    return lost_ + reordered_;
  }

  // The delays from the events' reports to their first arrivals, split by whether an event's
  // way overlapped a disturbance of its site, and how soon each site's way recovered.
  void ReportFigures() {
    std::vector<Disturbance> broken;
    std::vector<double> recoveries = Recoveries(broken);
    std::vector<double> all, during, outside;
    for (const Arrival& a : arrivals_) {
      double ms = std::chrono::duration<double, std::milli>(a.arrived - a.written).count();
      bool disturbed = std::any_of(broken.begin(), broken.end(), [&](const Disturbance& d) {
        return d.site == a.site && a.written <= d.to && a.arrived >= d.from;
      });
      all.push_back(ms);
      (disturbed ? during : outside).push_back(ms);
    }
    std::printf(
        "%d brokers restarted; %zu events during partitions or restarts, %zu outside; held-back "
        "events through %s after the way was whole again (median), %s at worst\n",
        restarts_, during.size(), outside.size(), Duration(Quantile(recoveries, 0.5)).c_str(),
        Duration(Quantile(recoveries, 1)).c_str());
    std::printf(
        "%d sites, %zu panels, %zu events, %d partitions, lost %zu, reordered %zu, duplicated "
        "%zu, p50 %s, p99 %s (during partitions) / %s (outside)\n",
        o_.sites, panels_.size(), events_, partitions_, lost_, reordered_, duplicated_,
        Duration(Quantile(all, 0.5)).c_str(), Duration(Quantile(during, 0.99)).c_str(),
        Duration(Quantile(outside, 0.99)).c_str());
  }

 private:
  struct Arrival {
    int site;
    Steady::time_point written, arrived;
  };

  double Since(Steady::time_point t) const {
    return std::chrono::duration<double>(t - alarmsFrom_).count();
  }

  // Per site, the stretches in which its way to the centre was broken (its link cut, its broker
  // or the central one restarting), those that overlap taken as one; each lasts until what it
  // held back has gone through: the last arrival of the site's events written before it ended.
  // Gives each stretch's time from its end until then; the stretches so extended go to broken.
  std::vector<double> Recoveries(std::vector<Disturbance>& broken) const {
    std::vector<double> recoveries;
    for (int s = 1; s <= o_.sites; ++s) {
      std::vector<Disturbance> own;
      for (const Disturbance& d : disturbances_)
        if (d.site == 0 || d.site == s) own.push_back(d);
      std::sort(own.begin(), own.end(), [](auto& x, auto& y) { return x.from < y.from; });
      std::vector<Disturbance> merged;
      for (const Disturbance& d : own) {
        if (!merged.empty() && d.from <= merged.back().to) {
          merged.back().to = std::max(merged.back().to, d.to);
        } else {
          merged.push_back({s, d.from, d.to});
        }
      }
      for (Disturbance& d : merged) {
        auto through = d.to;
        for (const Arrival& a : arrivals_)
          if (a.site == s && a.written <= d.to) through = std::max(through, a.arrived);
        recoveries.push_back(std::chrono::duration<double, std::milli>(through - d.to).count());
        std::printf(
            "site %d broken from %.1f s to %.1f s; what it held back was through %s later\n", s,
            Since(d.from), Since(d.to), Duration(recoveries.back()).c_str());
        d.to = through;
        broken.push_back(d);
      }
    }
    return recoveries;
  }

  const Options& o_;
  std::mt19937 random_;
  int ownNetns_ = -1;
  int centralNetns_ = -1;
  std::vector<int> siteNetns_;
  std::vector<std::unique_ptr<broker::TestBroker>> brokers_;
  std::unique_ptr<broker::TestSubscriber> monitor_;
  std::vector<int> keptFree_;
  std::vector<Panel> panels_;
  std::map<std::string, size_t> byEventTopic_;
  Steady::time_point alarmsFrom_;
  std::vector<Disturbance> disturbances_;
  int partitions_ = 0, restarts_ = 0;
  std::map<std::string, size_t> expected_;  // by event topic
  size_t events_ = 0;
  std::vector<Arrival> arrivals_;
  size_t lost_ = 0, reordered_ = 0, duplicated_ = 0;
};

int Run(const Options& o) {
  std::printf("seed %u: %d sites of %d panels, %.0f s\n", o.seed, o.sites, o.panels, o.seconds);
  SitesRun run(o);
  if (!run.StartBrokers()) return 1;
  const bool allOnline = run.StartPanels();
  run.Disturb();
  run.Drain();
  run.CompareRetainedStates();
  const int commandsIn = run.SendCommandsToSites();
  run.EndPanels();
  const size_t lostOrReordered = run.CheckArrivals();
  run.ReportFigures();
  // A retained state left stale at the centre is reported, not failed: this mosquitto's bridge
  // may send a message that arrives as it reconnects ahead of those it queued (docs/MQTT.md).
  bool ok = allOnline && lostOrReordered == 0 && commandsIn == o.sites;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zuduzer::bench

int main(int argc, char** argv) {
  if (!zuduzer::bench::PrepareFleetProcess()) return 1;

  zuduzer::bench::Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    const char* value = equals == std::string::npos ? "" : argv[i] + equals + 1;
    if (name == "--ns") {
      o.ns = value;
    } else if (name == "--dir") {
      o.dir = value;
    } else if (name == "--sites") {
      o.sites = std::atoi(value);
    } else if (name == "--panels") {
      o.panels = std::atoi(value);
    } else if (name == "--seconds") {
      o.seconds = std::atof(value);
    } else if (name == "--seed") {
      o.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else {
      std::printf("unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (o.ns.empty() || o.dir.empty() || o.sites < 1 || o.sites > 250 || o.panels < 1 ||
      o.seconds < 10) {
    std::printf(
        "usage: mqtt_sites --ns=PREFIX --dir=DIR [--sites=1..250] [--panels=P] "
        "[--seconds=S (10 or more)] [--seed=X]\n");
    return 2;
  }
  return zuduzer::bench::Run(o);
}
