// The joystick backends against SDL's virtual joystick, which SDL drives like a plugged-in one
// without any device or display.
#include <SDL.h>
#include <gtest/gtest.h>

#include "annunciator/live_scan.hpp"
#include "fakes/game_port_fixture.hpp"
#include "platform/linux/gameport/button_contacts.hpp"
#include "platform/linux/gameport/game_port_backends.hpp"
#include "platform/linux/gameport/sdl_joystick.hpp"

namespace zuduzer {
namespace {

class VirtualJoystick {
 public:
  VirtualJoystick(int axes, int buttons) : axes_(axes), buttons_(buttons) {
    std::string error;
    started_ = StartJoysticks(error) >= 0;  // held for the test, so the joystick outlives a backend
    EXPECT_TRUE(started_) << error;
    Plug();
  }
  ~VirtualJoystick() {
    Unplug();
    if (started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  void Plug() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, axes_, buttons_, 0);
    ASSERT_GE(index_, 0) << SDL_GetError();
    handle_ = SDL_JoystickOpen(index_);
    ASSERT_NE(handle_, nullptr) << SDL_GetError();
  }
  void Unplug() {
    if (handle_ == nullptr) return;
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }
  void Button(int button, bool down) {
    SDL_JoystickSetVirtualButton(handle_, button, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void Buttons(int count, bool down) {
    for (int i = 0; i < count; ++i) Button(i, down);
  }
  void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
  int Index() const { return index_; }

 private:
  int axes_;
  int buttons_;
  bool started_ = false;
  int index_ = -1;
  SDL_Joystick* handle_ = nullptr;
};

struct JoystickFixture : fake::GamePortFixture {
  explicit JoystickFixture(int axes, int buttons) : stick(axes, buttons) {}
  VirtualJoystick stick;
  std::unique_ptr<GamePort> backend;  // goes before the joystick
  std::vector<std::string> log;
  std::string error;

  bool Use(std::unique_ptr<GamePort> made) {
    backend = std::move(made);
    if (backend) port.target = backend.get();
    return backend != nullptr;
  }
  bool StartButtons(bool pressedIsClosed = true) {
    ContactSettings::Buttons settings{stick.Index(), pressedIsClosed};
    return Use(MakeButtonGamePort(
        settings, fake.clock, [this](const std::string& line) { log.push_back(line); }, error));
  }
  // A measurement after the backend has had time to look at the joystick again.
  AxisCounts Read() {
    fake.clock.Advance(std::max(kContactPollUs, kJoystickPollUs));
    return ReadGamePort(ctx);
  }
};

constexpr AxisCounts kAllNormal = {76, 76, 76, 76};
constexpr AxisCounts kAllInAlarm = {835, 835, 835, 835};

TEST(ButtonContacts, EachButtonIsTheContactOfItsPoint) {
  JoystickFixture f(0, 12);
  f.stick.Buttons(12, true);
  ASSERT_TRUE(f.StartButtons()) << f.error;
  EXPECT_EQ(f.Read(), kAllNormal);
  const AxisCounts released[8] = {
      {318, 76, 76, 76}, {593, 76, 76, 76}, {76, 318, 76, 76}, {76, 593, 76, 76},
      {76, 76, 318, 76}, {76, 76, 593, 76}, {76, 76, 76, 318}, {76, 76, 76, 593},
  };
  for (int button = 0; button < 8; ++button) {
    f.stick.Button(button, false);
    EXPECT_EQ(f.Read(), released[button]) << "button " << button;
    f.stick.Button(button, true);
  }
  f.stick.Button(8, false);  // beyond the eight contacts
  EXPECT_EQ(f.Read(), kAllNormal);
  EXPECT_TRUE(f.log.empty());
}

TEST(ButtonContacts, ReleasedMeansClosedWhenSetSoAndMissingButtonsCountAsOpen) {
  JoystickFixture f(0, 6);
  ASSERT_TRUE(f.StartButtons(false)) << f.error;
  EXPECT_EQ(f.Read(), (AxisCounts{76, 76, 76, 835}));
  f.stick.Button(2, true);
  EXPECT_EQ(f.Read(), (AxisCounts{76, 318, 76, 835}));
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0], "joystick " + std::to_string(f.stick.Index()) +
                          " (Virtual Arcade Stick) has 6 buttons: points 7 to 8 count as open");
}

TEST(ButtonContacts, UnpluggingOpensEveryContactAndPluggingBackResumes) {
  JoystickFixture f(0, 8);
  f.stick.Buttons(8, true);
  ASSERT_TRUE(f.StartButtons()) << f.error;
  EXPECT_EQ(f.Read(), kAllNormal);
  std::string name = "joystick " + std::to_string(f.stick.Index()) + " (Virtual Arcade Stick)";

  PointTroubles none{};
  EXPECT_EQ(f.port.Troubles(), none);

  f.stick.Unplug();
  EXPECT_EQ(f.Read(), kAllInAlarm);
  EXPECT_EQ(f.Read(), kAllInAlarm);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0], name + " unplugged: all eight contacts count as open");
  PointTroubles unplugged{};
  unplugged.fill(InputTrouble::JoystickUnplugged);
  EXPECT_EQ(f.port.Troubles(), unplugged) << "the open contacts are the controller's fault";

  f.stick.Plug();
  f.stick.Buttons(8, true);
  EXPECT_EQ(f.Read(), kAllNormal);
  EXPECT_EQ(f.port.Troubles(), none);
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[1], name + " plugged in again: its buttons are the contacts again");
}

TEST(ButtonContacts, AJoystickThatIsNotConnectedIsRefusedAtStart) {
  JoystickFixture f(0, 8);
  std::string error;
  std::string choice = "buttons:" + std::to_string(f.stick.Index() + 1);
  EXPECT_EQ(MakeGamePort(choice, f.fake.clock, error), nullptr);
  EXPECT_EQ(error, "--gameport=" + choice + ": joystick " + std::to_string(f.stick.Index() + 1) +
                       " is not connected (" + std::to_string(f.stick.Index() + 1) + " found)");
}

TEST(JoystickAxes, AxisPositionsGiveTheirCountsAndButtonsTheirBits) {
  JoystickFixture f(4, 4);
  f.stick.Axis(0, -32768);
  f.stick.Axis(1, 0);
  f.stick.Axis(2, 32767);
  f.stick.Axis(3, 16384);
  f.stick.Button(1, true);
  ASSERT_TRUE(
      f.Use(MakeGamePort("joystick:" + std::to_string(f.stick.Index()), f.fake.clock, f.error)))
      << f.error;
  // 0, 50 k, 100 k and 75 k ohms.
  EXPECT_EQ(f.Read(), (AxisCounts{25, 575, 1125, 850}));
  EXPECT_EQ(f.port.Read() & 0xF0, 0xD0);  // button 2 held

  f.stick.Unplug();
  EXPECT_EQ(f.Read(), (AxisCounts{-1, -1, -1, -1}));
  EXPECT_EQ(f.port.Read() & 0xF0, 0xF0);
}

}  // namespace
}  // namespace zuduzer
