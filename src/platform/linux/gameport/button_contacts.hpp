// The first eight buttons of a joystick as the eight contacts: what a USB encoder board, which
// shows itself as a joystick with many buttons, gives for contacts wired to its button inputs.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/contact_network.hpp"
#include "platform/game_port.hpp"
#include "platform/linux/gameport/contact_backends.hpp"
#include "platform/linux/gameport/sdl_joystick.hpp"
#include "platform/linux/state_log.hpp"

namespace zuduzer {

// Every contact counts as open while the joystick is unplugged, which is every point's trouble,
// and so does every point beyond the joystick's buttons; unplugging and plugging back are logged.
class ButtonContacts : public ContactInputs {
 public:
  // After a successful StartJoystick for settings.joystick.
  ButtonContacts(const ContactSettings::Buttons& settings, Clock& clock, LogSink log);

  void Open();
  void Refresh() override;
  ContactStates Contacts() override { return contacts_; }
  PointTroubles Troubles() override;

 private:
  void Sample();
  void ReportMissingButtons();

  ContactSettings::Buttons settings_;
  Clock& clock_;
  LogSink log_;
  JoystickSlot slot_;
  ContactStates contacts_{};
  uint64_t lastCheckUs_ = 0;
};

// null with error set (without the option's name) when the joystick is not connected.
std::unique_ptr<GamePortBackend> MakeButtonGamePort(const ContactSettings::Buttons& settings,
                                                    Clock& clock, LogSink log, std::string& error);

}  // namespace zuduzer
