#pragma once
// Counters that keep counting for as long as the game runs, and the bounds the
// moving parts stay within. Where a counter would pass the largest 32-bit
// value it goes back to 0 at a multiple of its pattern's cycle, so the drawing
// continues without a jump; the older routines go back to 0 past a round
// number of their own.
#include <cstdint>
#include <limits>

namespace hazard {

// The largest multiple of cycle that a 32-bit signed counter can hold.
constexpr std::int32_t wrapFor(std::int32_t cycle)
{
    return std::numeric_limits<std::int32_t>::max() / cycle * cycle;
}

// The stage 4 wave repeats every 28 ticks, its lifts every 22.
constexpr std::int32_t WaveWrap = wrapFor(28 * 22 / 2);
// The stage 5 comb repeats every 26 ticks.
constexpr std::int32_t CombWrap = wrapFor(26);
// The stage 3 shutter counts 0 to 147, down and up.
constexpr std::int32_t ShutterCycle = 148;
// The largest values of the counters that go back to 0 past them.
constexpr std::int32_t BlockTickMax = 2000000000;  // old stage 4
constexpr std::int32_t TrackerTickMax = 200000000; // old final stage
constexpr std::int32_t CannonTickMax = 2000000;    // final stage

// tick + 1, back to 0 on reaching wrap.
constexpr std::int32_t nextTick(std::int32_t tick, std::int32_t wrap)
{
    return tick >= wrap - 1 ? 0 : tick + 1;
}

// The stage 5 roaming squares move only to x 2..446, y 2..326 (from 0, 0).
constexpr float RoamerLow = 2, RoamerRight = 446, RoamerBottom = 326;
// The old final stage's disc creeps up to x 479, y 359 (from 0, 0), and its
// square bounces between x 328 and 392, y 96 and 160.
constexpr double TrackerRight = 479, TrackerBottom = 359;
constexpr std::int32_t BouncerLeft = 328, BouncerRight = 392;
constexpr float BouncerTop = 96, BouncerBottom = 160;

} // namespace hazard
