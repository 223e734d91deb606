#pragma once
#include <cstdint>

// The game's one source of uniform numbers in [0, 1). It starts from the same
// fixed state at every start, so the intro burst is the same each time, until
// something re-seeds it.
class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;
    virtual void seed(std::uint32_t s) = 0;
};

// A small linear congruential generator (24-bit state, like the classic
// BASIC generator) so the sequence is cheap and fully reproducible.
class LcgRandom final : public Random {
public:
    static constexpr std::uint32_t InitialState = 0x50000;
    double next() override;
    void seed(std::uint32_t s) override;

private:
    std::uint32_t state_ = InitialState;
};

// Seed value for a time of day in seconds.
std::uint32_t seedFromTime(double secondsSinceMidnight);
