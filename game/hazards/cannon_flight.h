#pragma once
// The cannon's shell in flight: the corner it is fired from, the heading it
// takes and its step, shared by the cannon and the check of a recorded state
// (a shell can only be where its flight from its corner has taken it).
#include <cmath>
#include <cstdint>

namespace flight {

constexpr double HalfTurn = 3.1415926;
// The shell moves 15 pixels a tick; four shards 20 pixels a tick.
constexpr double ShellStep = 15;
constexpr double ShardStep = 20;
// A shard is alive while it stays in this box (its top-left corner).
constexpr float ShardRight = 456, ShardBottom = 336;

struct Corner {
    std::uint8_t phase; // 1 to 4: which corner, and so when the shell has passed its target
    float x, y;
};

// The corner diagonally opposite the quarter the target lies in.
inline Corner cornerFor(float aimX, float aimY)
{
    if (aimX < 240)
        return aimY < 160 ? Corner{1, 448, 328} : Corner{2, 448, 0};
    return aimY >= 160 ? Corner{3, 0, 0} : Corner{4, 0, 328};
}

// The heading from the corner to the target. The divisor is never 0: the
// corner lies on the far side of x = 240.
inline float headingFor(const Corner& c, float aimX, float aimY)
{
    const double a = std::atan((double(aimY) - c.y) / (double(aimX) - c.x));
    return static_cast<float>(c.phase <= 2 ? HalfTurn + a : a);
}

// One step of distance `step` along the heading.
inline void advance(float& x, float& y, float heading, double step)
{
    x = static_cast<float>(x + step * std::cos(double(heading)));
    y = static_cast<float>(y + step * std::sin(double(heading)));
}

// Whether a shell fired from the corner of `phase` has passed its target.
inline bool passed(std::uint8_t phase, float x, float y, float aimX, float aimY)
{
    switch (phase) {
    case 1: return x < aimX && y < aimY;
    case 2: return x < aimX && y > aimY;
    case 3: return x > aimX && y > aimY;
    case 4: return x > aimX && y < aimY;
    }
    return false;
}

} // namespace flight
