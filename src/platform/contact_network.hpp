// Eight on/off contacts seen through the game port: each input's two contacts switch the
// resistors of its series network (docs/WIRING.md), so a backend that knows only whether each
// contact is closed gives the same counts as real wiring, and the scan loop, IOSET.DAT and
// portcal work unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "platform/emulated_game_port.hpp"

namespace zuduzer {

// A contact whose state is not known (a sensor silent or unplugged, a line that failed) counts
// as open, i.e. its point is in alarm.
enum class Contact : uint8_t { Unknown, Closed, Open };
using ContactStates = std::array<Contact, kPointCount>;  // points 1 to 8

// The recommended network of one input: RB always in circuit, RO shorted by the closed odd
// point's contact, RE by the closed even point's.
inline constexpr int64_t kBaseOhms = 4700;
inline constexpr int64_t kOddOhms = 22000;
inline constexpr int64_t kEvenOhms = 47000;

// The resistance of one input's network for its odd and even point's contacts.
int64_t NetworkOhms(Contact odd, Contact even);
// The four inputs for the eight contacts: input i has points 2i + 1 and 2i + 2.
InputValues NetworkInputs(const ContactStates& contacts);

// A source of the emulated port that knows eight contacts rather than four resistances.
class ContactInputs : public InputSource {
 public:
  InputValues Inputs() final { return NetworkInputs(Contacts()); }
  virtual ContactStates Contacts() = 0;
};

}  // namespace zuduzer
