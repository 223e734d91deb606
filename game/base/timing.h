#pragma once
// The game's clocks: the run's clock and the hazard clock tick every 50 ms on
// precise timers, the countdown is looked at every 10 ms, and each of its three
// steps lasts one of the four count speeds' thirtieths of a second. The window
// runs the timers; the verifier holds a best run's recorded moments to them.
#include <array>

namespace timing {

constexpr int ClockPeriodMs = 50;
// The countdown must be looked at at least 30 times a second.
constexpr int CountdownPollMs = 10;
// The count speeds (fast, a little fast, normal, slow): thirtieths of a second
// per countdown step, so the yellow lamp, the green lamp and "Go!" come once
// more than 1, 2 and 3 steps have passed since the press.
constexpr std::array<int, 4> CountdownSteps = {18, 24, 30, 40};

} // namespace timing
