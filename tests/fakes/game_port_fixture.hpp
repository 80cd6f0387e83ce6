// A fake platform whose game port is the emulated one over inputs the test sets, or any other
// port the test plugs in.
#pragma once

#include "fakes/fake_platform.hpp"
#include "platform/emulated_game_port.hpp"

namespace zuduzer::fake {

class PluggablePort : public GamePort {
 public:
  explicit PluggablePort(GamePort* port) : target(port) {}
  uint8_t Read() override { return target->Read(); }
  void Write(uint8_t value) override { target->Write(value); }
  void BeginTimedLoop() override { target->BeginTimedLoop(); }
  bool EndTimedLoop() override { return target->EndTimedLoop(); }
  PointTroubles Troubles() override { return target->Troubles(); }
  GamePort* target;
};

struct GamePortFixture {
  FakePlatform fake;
  FixedInputs inputs;
  EmulatedGamePort emulated{fake.clock, inputs};
  PluggablePort port{&emulated};
  Platform platform{fake.clock, fake.console, fake.keyboard, fake.speaker,
                    fake.files, fake.printer, port,          fake.supervisor};
  Context ctx{platform};

  void SetInputs(InputValues values) { inputs.values = values; }
};

}  // namespace zuduzer::fake
