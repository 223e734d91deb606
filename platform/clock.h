#pragma once
// Time for the game. All run timing uses the monotonic clock, so a run across
// midnight or a change of the system clock still times correctly; the time of
// day is used only to seed the random source.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds from an arbitrary origin.
    virtual double now() const = 0;
    // Seconds since local midnight, with a fraction.
    virtual double timeOfDay() const = 0;
};

class SteadyClock final : public Clock {
public:
    double now() const override;
    double timeOfDay() const override;
};
