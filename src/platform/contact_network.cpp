#include "platform/contact_network.hpp"

#include <cstddef>

namespace zuduzer {

int64_t NetworkOhms(Contact odd, Contact even) {
  return kBaseOhms + (odd == Contact::Closed ? 0 : kOddOhms) +
         (even == Contact::Closed ? 0 : kEvenOhms);
}

InputValues NetworkInputs(const ContactStates& contacts) {
  InputValues inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    inputs[i] = InputValue::Resistance(NetworkOhms(contacts[2 * i], contacts[2 * i + 1]));
  }
  return inputs;
}

}  // namespace zuduzer
