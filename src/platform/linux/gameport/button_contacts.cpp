#include "platform/linux/gameport/button_contacts.hpp"

#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/linux/sdl_calls.hpp"

namespace zuduzer {

ButtonContacts::ButtonContacts(const ContactSettings::Buttons& settings, Clock& clock, LogSink log)
    : settings_(settings), clock_(clock), log_(std::move(log)), slot_(settings.joystick) {}

void ButtonContacts::Open() {
  slot_.Open();
  ReportMissingButtons();
  Sample();
  lastCheckUs_ = clock_.NowUs();
}

void ButtonContacts::Refresh() {
  uint64_t now = clock_.NowUs();
  if (now - lastCheckUs_ < kContactPollUs) return;
  lastCheckUs_ = now;
  switch (slot_.Update()) {
    case JoystickSlot::Change::Unplugged:
      log_(slot_.Describe() + " unplugged: all eight contacts count as open");
      break;
    case JoystickSlot::Change::Plugged:
      log_(slot_.Describe() + " plugged in again: its buttons are the contacts again");
      ReportMissingButtons();
      break;
    case JoystickSlot::Change::None:
      break;
  }
  Sample();
}

PointTroubles ButtonContacts::Troubles() {
  PointTroubles troubles{};
  if (slot_.Get() == nullptr) troubles.fill(InputTrouble::JoystickUnplugged);
  return troubles;
}

void ButtonContacts::Sample() {
  SDL_Joystick* joystick = slot_.Get();
  int buttons = joystick != nullptr ? SDL_JoystickNumButtons(joystick) : 0;
  for (int i = 0; i < static_cast<int>(contacts_.size()); ++i) {
    Contact& contact = contacts_[static_cast<size_t>(i)];
    if (i >= buttons) {
      contact = Contact::Unknown;
      continue;
    }
    bool pressed = SDL_JoystickGetButton(joystick, i) != 0;
    contact = pressed == settings_.pressedIsClosed ? Contact::Closed : Contact::Open;
  }
}

void ButtonContacts::ReportMissingButtons() {
  SDL_Joystick* joystick = slot_.Get();
  int buttons = joystick != nullptr ? SDL_JoystickNumButtons(joystick) : 0;
  if (joystick == nullptr || buttons >= kPointCount) return;
  log_(slot_.Describe() + " has " + std::to_string(buttons) + " buttons: points " +
       std::to_string(buttons + 1) + " to " + std::to_string(kPointCount) + " count as open");
}

std::unique_ptr<GamePortBackend> MakeButtonGamePort(const ContactSettings::Buttons& settings,
                                                    Clock& clock, LogSink log, std::string& error) {
  if (!StartJoystick(settings.joystick, error)) return nullptr;
  auto source = std::make_unique<ButtonContacts>(settings, clock, std::move(log));
  source->Open();
  return MakeEmulatedPort(clock, std::move(source));
}

}  // namespace zuduzer
