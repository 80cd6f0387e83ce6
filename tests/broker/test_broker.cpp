#include "broker/test_broker.hpp"

#include <fcntl.h>
#include <mosquitto.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace zuduzer::broker {
namespace {

const char* const kMosquitto = "/usr/sbin/mosquitto";

bool SocketTakesConnections(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

bool MosquittoInstalled() {
  return access(kMosquitto, X_OK) == 0;
}

TestBroker::TestBroker(const std::filesystem::path& dir, const std::string& extraConfig, int netns)
    : dir_(dir), socket_((dir / "broker.sock").string()), netns_(netns) {
  std::ofstream config(dir / "mosquitto.conf");
  config << "listener 0 " << socket_ << "\n"
         << "allow_anonymous true\n"
         << "persistence true\n"
         << "persistence_location " << dir.string() << "/\n"
         << "log_dest file " << (dir / "broker.log").string()
         << "\n"
         // Nothing a test sends is large, but a benchmark sends many.
         << "max_queued_messages 100000\n";
  // As root the broker would change to the mosquitto user, who may not use this directory.
  if (geteuid() == 0) config << "user root\n";
  config << extraConfig;
}

TestBroker::~TestBroker() {
  Stop();
}

bool TestBroker::Start() {
  if (pid_ > 0) return true;
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
  std::string config = (dir_ / "mosquitto.conf").string();
  pid_ = fork();
  if (pid_ == 0) {
    if (netns_ >= 0 && setns(netns_, CLONE_NEWNET) != 0) _exit(126);
    // Its own messages go to its log; what it says before it has read the configuration, away.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(kMosquitto, kMosquitto, "-c", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int waited = 0; waited < 10000; waited += 10) {
    if (SocketTakesConnections(socket_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void TestBroker::End(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  kill(pid_, SIGCONT);  // a hung broker takes the signal only once it runs again
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void TestBroker::Stop() {
  End(SIGTERM);
}

void TestBroker::Kill() {
  End(SIGKILL);
}

void TestBroker::Hang() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

TestSubscriber::TestSubscriber(const std::string& socket, const std::string& clientId,
                               std::vector<std::string> topics, bool persistent)
    : topics_(std::move(topics)) {
  InitLibraryOnce();
  mosq_ = mosquitto_new(clientId.c_str(), !persistent, this);
  mosquitto_connect_callback_set(mosq_, OnConnect);
  mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
  mosquitto_message_callback_set(mosq_, OnMessage);
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  mosquitto_loop_start(mosq_);
  mosquitto_connect_async(mosq_, socket.c_str(), 0, 30);
}

TestSubscriber::~TestSubscriber() {
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void TestSubscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
  if (rc != 0) return;
  for (const std::string& topic : static_cast<TestSubscriber*>(self)->topics_) {
    mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
  }
}

void TestSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto& subscriber = *static_cast<TestSubscriber*>(self);
  std::lock_guard lock(subscriber.mutex_);
  ++subscriber.subscriptions_;
  subscriber.changed_.notify_all();
}

void TestSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& subscriber = *static_cast<TestSubscriber*>(self);
  std::lock_guard lock(subscriber.mutex_);
  subscriber.messages_.push_back({message->topic,
                                  std::string(static_cast<const char*>(message->payload),
                                              static_cast<size_t>(message->payloadlen)),
                                  message->retain, std::chrono::steady_clock::now()});
  subscriber.changed_.notify_all();
}

bool TestSubscriber::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                             int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pred(messages_); });
}

bool TestSubscriber::WaitSubscribed(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return subscriptions_ >= static_cast<int>(topics_.size()); });
}

std::vector<Message> TestSubscriber::Messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> TestSubscriber::Payloads(const std::string& topic) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> payloads;
  for (const Message& m : messages_) {
    if (m.topic == topic) payloads.push_back(m.payload);
  }
  return payloads;
}

void TestSubscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
  mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                    1, retain);
}

size_t CountOn(const std::vector<Message>& messages, const std::string& topic) {
  size_t n = 0;
  for (const Message& m : messages) n += m.topic == topic;
  return n;
}

}  // namespace zuduzer::broker
