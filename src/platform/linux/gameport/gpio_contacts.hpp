// Eight GPIO lines as the eight contacts: the chip and lines found by name or number, requested
// as inputs with the bias, level and debounce of the settings, and read at every trigger of the
// emulated port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/contact_network.hpp"
#include "platform/game_port.hpp"
#include "platform/linux/gameport/contact_backends.hpp"
#include "platform/linux/gameport/gpio_chip.hpp"
#include "platform/linux/gameport/gpio_device.hpp"
#include "platform/linux/state_log.hpp"
#include "platform/wake_source.hpp"

namespace zuduzer {

// The lines are requested with edge events, so that the wait loop sleeps on their descriptor
// and a pass reads them as soon as one changes; on a chip whose lines give no events they are
// read every kSourcePassUs instead. Lines that fail while running count as open (every contact
// in alarm) and are logged; they are requested again every kGpioRetryUs until that succeeds.
class GpioContacts : public ContactInputs, public WakeSource {
 public:
  GpioContacts(std::unique_ptr<GpioDevice> device, ContactSettings::Gpio settings, Clock& clock,
               LogSink log);

  // Opens the chip and requests the lines; false with an error naming what could not be used.
  bool Start(std::string& error);
  void Refresh() override;
  ContactStates Contacts() override { return contacts_; }
  PointTroubles Troubles() override {
    PointTroubles troubles{};
    if (!connected_) troubles.fill(InputTrouble::GpioFailing);
    return troubles;
  }

  std::span<const int> WakeFds() override { return OneFd(eventFd_); }
  bool Woken(int fd, uint64_t nowUs) override;
  uint64_t NextLookUs(uint64_t nowUs) override;

 private:
  bool Connect(std::string& error);
  bool FindLines(std::string& error);
  bool Request(std::string& error);
  // Reads the lines into the contacts (all unknown when it fails); 0 or an errno value.
  int Read();

  std::unique_ptr<GpioDevice> device_;
  GpioChipFinder chip_;
  ContactSettings::Gpio settings_;
  Clock& clock_;
  LogSink log_;
  std::vector<uint32_t> offsets_;
  ContactStates contacts_{};
  bool connected_ = false;
  int eventFd_ = -1;           // the edge events of the lines while connected
  bool edgesWaiting_ = false;  // events taken since the last read
  uint64_t lastLookUs_ = 0;    // the last Refresh
  uint64_t lastReadUs_ = 0;
  uint64_t lastRetryUs_ = 0;
  SaidOnce retryFailures_;  // each try's failure, said once, then counted
};

// null with error set (without the option's name) when the chip or a line cannot be used.
std::unique_ptr<GamePortBackend> MakeGpioGamePort(std::unique_ptr<GpioDevice> device,
                                                  const ContactSettings::Gpio& settings,
                                                  Clock& clock, LogSink log, std::string& error);

}  // namespace zuduzer
