#include "platform/linux/game_port_backends.hpp"

namespace zuduzer {

std::unique_ptr<GamePort> MakeGamePort(const std::string&, Clock&, std::string&) {
  return std::make_unique<NoGamePort>();
}

}  // namespace zuduzer
