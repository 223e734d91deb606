#include "random.h"

#include <cstring>

double LcgRandom::next()
{
    state_ = (state_ * 1140671485u + 12820163u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
}

void LcgRandom::seed(std::uint32_t s)
{
    // Mix all bits of the given value into the 24-bit state.
    s ^= s >> 16;
    s *= 0x45d9f3bu;
    s ^= s >> 16;
    state_ = s & 0xFFFFFFu;
}

std::uint32_t seedFromTime(double secondsSinceMidnight)
{
    const float f = static_cast<float>(secondsSinceMidnight);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
