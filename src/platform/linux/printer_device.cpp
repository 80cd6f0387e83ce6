#include "platform/linux/printer_device.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/files.hpp"
#include "platform/machine_time.hpp"

namespace zuduzer {
namespace {

// docs/PRINTER.md explains how the printer's states map onto the codes.
constexpr int kLineTimeoutMs = 5000;  // a line the printer does not take by then is an error
constexpr int kRetryPauseMs = 20;     // the parallel driver polls as always ready

constexpr const char* kDefaultDevices[] = {"/dev/usb/lp0", "/dev/lp0"};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Device nodes are never created; any other missing path is a log file to be started.
bool MayCreate(const std::string& path) {
  return path.rfind("/dev/", 0) != 0;
}

int64_t MonotonicMs() {
  return static_cast<int64_t>(MonotonicNowUs() / 1000);
}

int CodeFromWriteErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EAGAIN:
      return io::kDeviceNotReady;  // gone, or never taking the line
    case ENOSPC:
      return io::kPrinterNoPaper;  // what the parallel driver says when paper is out
    default:
      return io::kDeviceWriteFault;  // EIO, EPIPE and the rest
  }
}

// The status byte of the line-printer drivers (parallel and USB report the same bits).
int CodeFromStatus(int status) {
  if ((status & LP_POUTPA) != 0) return io::kPrinterNoPaper;
  if ((status & LP_PSELECD) == 0) return io::kDeviceNotReady;
  if ((status & LP_PERRORP) == 0) return io::kDeviceWriteFault;
  return io::kOk;
}

class LinePrinter : public Printer {
 public:
  explicit LinePrinter(std::string path) : path_(std::move(path)) { Open(); }
  ~LinePrinter() override { Close(); }
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  int WriteLine(std::string_view line) override {
    if (fd_ < 0) {
      if (int code = Open(); code != io::kOk) return code;
    }
    int code = CheckStatus();
    if (code == io::kOk) code = WriteAll(std::string(line) + "\r\n");
    // A printer that failed is opened afresh for the next line: it may have been unplugged
    // and plugged in again meanwhile.
    if (code != io::kOk) Close();
    return code;
  }
  int CheckAccess(std::string& where) override {
    std::string path = ChoosePath();
    if (path.empty() || ::access(path.c_str(), W_OK) == 0) return io::kOk;
    if (errno != EACCES && errno != EPERM && errno != EROFS) return io::kOk;
    where = path;
    return io::kAccessDenied;
  }

 private:
  std::string ChoosePath() const {
    if (!path_.empty()) return path_;
    for (const char* device : kDefaultDevices) {
      if (Exists(device)) return device;
    }
    return {};
  }

  int Open() {
    std::string path = ChoosePath();
    if (path.empty()) return io::kDeviceNotReady;
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_APPEND | O_NOCTTY;
    if (MayCreate(path)) flags |= O_CREAT;
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) return io::kDeviceNotReady;
    struct stat st {};
    isDevice_ = ::fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
    return io::kOk;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Only the line-printer drivers answer the status request; other devices and files pass.
  int CheckStatus() const {
    if (!isDevice_) return io::kOk;
    int status = 0;
    if (::ioctl(fd_, LPGETSTATUS, &status) != 0) {
      return (errno == ENODEV || errno == ENXIO) ? io::kDeviceNotReady : io::kOk;
    }
    return CodeFromStatus(status);
  }

  int WriteAll(std::string_view bytes) const {
    const int64_t deadline = MonotonicMs() + kLineTimeoutMs;
    bool started = false;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        started = true;
        continue;
      }
      int error = n == 0 ? EAGAIN : errno;
      if (error == EINTR) continue;
      if (error != EAGAIN) return CodeFromWriteErrno(error);
      int64_t left = deadline - MonotonicMs();
      if (left <= 0) return started ? io::kDeviceWriteFault : io::kDeviceNotReady;
      pollfd p{fd_, POLLOUT, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left < kRetryPauseMs ? left : kRetryPauseMs));
      if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        return io::kDeviceWriteFault;
      }
      if (ready > 0) {
        // Drivers without poll support answer at once: pause so the retry is no busy loop.
        timespec pause{0, kRetryPauseMs * 1000000L};
        ::nanosleep(&pause, nullptr);
      }
    }
    return io::kOk;
  }

  std::string path_;
  int fd_ = -1;
  bool isDevice_ = false;
};

}  // namespace

std::unique_ptr<Printer> OpenPrinter(const std::string& path) {
  // A printer that goes away must give EPIPE, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<LinePrinter>(path);
}

}  // namespace zuduzer
