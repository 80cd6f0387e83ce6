// A real mosquitto broker for tests and benchmarks: started on a Unix socket in a directory of
// the caller's, with its configuration, persistence and log there, and stopped at the end; and a
// subscriber that records every message it gets.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace zuduzer::broker {

// Whether the broker program is there (the tests skip without it).
bool MosquittoInstalled();

class TestBroker {
 public:
  // Writes the configuration into dir, with extraConfig's lines at its end; Start starts the
  // broker, in the network namespace netns (an open file of /run/netns/) when one is given.
  explicit TestBroker(const std::filesystem::path& dir, const std::string& extraConfig = {},
                      int netns = -1);
  ~TestBroker();
  TestBroker(const TestBroker&) = delete;
  TestBroker& operator=(const TestBroker&) = delete;

  // Starts the broker and waits until its socket takes connections; false after 10 s.
  bool Start();
  // Ends the broker (SIGTERM: it saves its retained messages and sessions) and waits for it.
  void Stop();
  // Ends it at once (SIGKILL), as a crash would: nothing saved.
  void Kill();
  // Stops it answering (SIGSTOP), as a hung broker would: its sockets stay open.
  void Hang();

  const std::string& Socket() const { return socket_; }
  std::string Url() const { return "unix:" + socket_; }

 private:
  void End(int signal);
  std::filesystem::path dir_;
  std::string socket_;
  int netns_;
  pid_t pid_ = -1;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
  std::chrono::steady_clock::time_point arrived;
};

class TestSubscriber {
 public:
  // Connects (again and again, should the broker go) with a session that the broker keeps when
  // persistent, and subscribes to each of topics with QoS 1.
  TestSubscriber(const std::string& socket, const std::string& clientId,
                 std::vector<std::string> topics, bool persistent = false);
  ~TestSubscriber();
  TestSubscriber(const TestSubscriber&) = delete;
  TestSubscriber& operator=(const TestSubscriber&) = delete;

  // Waits until pred holds over the messages so far (called with the lock held); false after
  // timeoutMs.
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred, int timeoutMs);
  // Waits for the subscriptions to be in place.
  bool WaitSubscribed(int timeoutMs);
  std::vector<Message> Messages();
  // The payloads that arrived on one topic, in order.
  std::vector<std::string> Payloads(const std::string& topic);
  void Publish(const std::string& topic, const std::string& payload, bool retain = false);

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  mosquitto* mosq_ = nullptr;
  std::vector<std::string> topics_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  int subscriptions_ = 0;
};

// How many messages of topic the messages hold.
size_t CountOn(const std::vector<Message>& messages, const std::string& topic);

}  // namespace zuduzer::broker
