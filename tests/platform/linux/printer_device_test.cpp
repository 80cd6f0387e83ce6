#include "platform/linux/printer_device.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "platform/files.hpp"

namespace zuduzer {
namespace {

TEST(PrinterDevice, PlainFileIsCreatedThenAppendedTo) {
  fake::TempDir dir;
  std::string path = (dir.Path() / "printer.log").string();
  {
    auto printer = OpenPrinter(path);
    EXPECT_EQ(printer->WriteLine("first"), io::kOk);
    EXPECT_EQ(printer->WriteLine(""), io::kOk);
  }
  auto again = OpenPrinter(path);
  EXPECT_EQ(again->WriteLine("second run"), io::kOk);
  EXPECT_EQ(dir.Read("printer.log"), "first\r\n\r\nsecond run\r\n");
}

TEST(PrinterDevice, UnusablePathsAreNotReady) {
  fake::TempDir dir;
  for (std::string path : {std::string("/dev/zuduzer-no-such-printer"),
                           (dir.Path() / "no-such-dir" / "printer.log").string()}) {
    auto printer = OpenPrinter(path);
    EXPECT_EQ(printer->WriteLine("line"), io::kDeviceNotReady) << path;
    EXPECT_EQ(printer->WriteLine("line"), io::kDeviceNotReady) << path << ", tried again";
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/zuduzer-no-such-printer")) << "no device is made";
}

TEST(PrinterDevice, DeviceWithoutPrinterStatusTakesLines) {
  auto printer = OpenPrinter("/dev/null");
  EXPECT_EQ(printer->WriteLine("line"), io::kOk);
}

// A printer that goes away during a run: a pipe whose reader closes stands in for it.
TEST(PrinterDevice, PrinterGoneFailsTheWriteThenComesBack) {
  fake::TempDir dir;
  std::string path = (dir.Path() / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = OpenPrinter(path);
  EXPECT_EQ(printer->WriteLine("taken"), io::kOk);
  char buffer[16] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
  ::close(reader);

  EXPECT_EQ(printer->WriteLine("lost"), io::kDeviceWriteFault) << "no SIGPIPE, no hang";
  EXPECT_EQ(printer->WriteLine("lost"), io::kDeviceNotReady) << "re-opened: nobody there";

  reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(printer->WriteLine("back"), io::kOk);
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 6);
  ::close(reader);
}

}  // namespace
}  // namespace zuduzer
