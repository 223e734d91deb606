#pragma once
// Counters that keep counting for as long as the game runs. Where a counter
// would pass the largest 32-bit value it goes back to 0 at a multiple of its
// pattern's cycle, so the drawing continues without a jump.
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

// tick + 1, back to 0 on reaching wrap.
constexpr std::int32_t nextTick(std::int32_t tick, std::int32_t wrap)
{
    return tick >= wrap - 1 ? 0 : tick + 1;
}

} // namespace hazard
