#include "platform/contact_network.hpp"

#include <gtest/gtest.h>

#include "annunciator/live_scan.hpp"
#include "annunciator/private/annunciator.hpp"
#include "portcal/private/portcal.hpp"

namespace zuduzer {
namespace {

constexpr Contact C = Contact::Closed;
constexpr Contact O = Contact::Open;
constexpr Contact U = Contact::Unknown;

TEST(ContactNetwork, ContactsGiveTheCountsOfTheWiringTableAndUnknownIsOpen) {
  struct Case {
    Contact odd, even;
    int64_t reads;
  };
  const Case cases[] = {
      {C, C, 76},  {O, C, 318}, {C, O, 593}, {O, O, 835},  // the table of docs/WIRING.md
      {U, C, 318}, {C, U, 593}, {U, U, 835},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpectedReads(InputValue::Resistance(NetworkOhms(c.odd, c.even))), c.reads)
        << int(c.odd) << " " << int(c.even);
  }
}

TEST(ContactNetwork, PortcalCalibratesTheNetworkAndTheScanDecodesEachPointAlone) {
  InputReadings readings{};
  const Contact combos[4][2] = {{C, C}, {O, C}, {C, O}, {O, O}};  // calibration order
  for (size_t i = 0; i < 4; ++i) {
    readings[i] = static_cast<int16_t>(
        ExpectedReads(InputValue::Resistance(NetworkOhms(combos[i][0], combos[i][1]))));
  }
  int which = -1;
  ASSERT_EQ(CheckReadings(readings, which), ReadingProblem::None);
  InputThresholds t = ThresholdsFor(readings);
  EXPECT_EQ(t, (InputThresholds{197, 456, 715}));  // as docs/WIRING.md gives them

  // Point 2k + 1 open alone sets input k's odd test only, and so on; the other inputs stay.
  ContactStates contacts;
  contacts.fill(C);
  for (size_t point = 0; point < contacts.size(); ++point) {
    ContactStates one = contacts;
    one[point] = O;
    InputValues inputs = NetworkInputs(one);
    for (size_t input = 0; input < inputs.size(); ++input) {
      auto count = static_cast<int16_t>(ExpectedReads(inputs[input]));
      BandTests bands = TestBands(count, t[0], t[1], t[2]);
      bool odd = input == point / 2 && point % 2 == 0;
      bool even = input == point / 2 && point % 2 == 1;
      EXPECT_EQ(bands.oddLow || bands.oddHigh, odd) << "point " << point + 1 << " input " << input;
      EXPECT_EQ(bands.even, even) << "point " << point + 1 << " input " << input;
    }
  }
}

}  // namespace
}  // namespace zuduzer
