// A small HTTP/1.1 client over loopback TCP for the web mirror's tests and benchmarks: raw
// requests (so that malformed and oversized ones can be sent), one answer read by its length.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zuduzer::http {

struct Response {
  int status = 0;                              // 0: no answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class Connection {
 public:
  // from: the loopback address to connect from (127.0.0.1 to 127.255.255.254), 0 for any.
  explicit Connection(int port, uint32_t from = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != 0) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl(from);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
    int one = 1;
    if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open() const { return fd_ >= 0; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
  }

  // The next answer: its head, then as much body as Content-Length says (none for a HEAD or a
  // 204 or 304). status 0 when the connection closed or nothing came in time.
  Response Read(int timeoutMs = 5000, bool head = false) {
    Response response;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(deadline)) return response;
    }
    std::string headText = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    size_t lineEnd = headText.find("\r\n");
    std::string statusLine = headText.substr(0, lineEnd);
    if (statusLine.size() < 12) return response;
    response.status = std::stoi(statusLine.substr(9, 3));
    size_t at = lineEnd;
    while (at != std::string::npos && at < headText.size()) {
      size_t next = headText.find("\r\n", at + 2);
      std::string line = headText.substr(at + 2, next == std::string::npos ? next : next - at - 2);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t value = line.find_first_not_of(' ', colon + 1);
        response.headers[name] = value == std::string::npos ? "" : line.substr(value);
      }
      at = next;
    }
    size_t length = 0;
    if (!head && response.status != 204 && response.status != 304) {
      std::string lengthText = response.Header("content-length");
      length = lengthText.empty() ? 0 : std::stoul(lengthText);
    }
    while (buffer_.size() < length) {
      if (!Fill(deadline)) break;
    }
    response.body = buffer_.substr(0, length);
    buffer_.erase(0, std::min(length, buffer_.size()));
    return response;
  }

  // True when the server closed the connection within timeoutMs.
  bool ClosedWithin(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Fill(deadline)) return closed_;
    }
    return false;
  }

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0 || closed_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd wait{fd_, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[16384];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string buffer_;
};

// A request for path with the extra header lines (each ending in CRLF).
inline std::string Request(std::string_view method, std::string_view path,
                           std::string_view extraHeaders = "", bool keepAlive = false) {
  std::string request = std::string(method) + " " + std::string(path) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extraHeaders);
  if (!keepAlive) request += "Connection: close\r\n";
  if (method == "POST") request += "Content-Length: 0\r\n";
  return request + "\r\n";
}

// One request on a connection of its own.
inline Response Exchange(int port, std::string_view request, int timeoutMs = 5000) {
  Connection connection(port);
  if (!connection.Send(request)) return {};
  return connection.Read(timeoutMs, request.starts_with("HEAD "));
}

}  // namespace zuduzer::http
