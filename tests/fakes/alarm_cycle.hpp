// One point's whole alarm cycle as the panel reports it: the code it shows at each step, and the
// step's event.
#pragma once

#include <array>

#include "outbox/report.hpp"

namespace zuduzer::fake {

struct CycleStep {
  PanelState state;
  EventKind kind;
};

inline constexpr std::array<CycleStep, 4> kAlarmCycle{{
    {PanelState::Alarm, EventKind::Alarm},
    {PanelState::Acknowledged, EventKind::Acknowledged},
    {PanelState::Returned, EventKind::Return},
    {PanelState::Normal, EventKind::Reset},
}};

}  // namespace zuduzer::fake
