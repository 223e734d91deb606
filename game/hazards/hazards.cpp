/*
 * Runs one tick of a hazard routine by dispatching to its drawing methods, which share the
 * surface, random source and state. tick stores the inputs and the given seed before dispatching,
 * so reseedFromTimeOfDay can use that seed. fixedTick runs only the parts that ignore the pointer
 * and randomness, and passes other routines to tick.
 */
#include "hazards.h"

#include "clock.h"
#include "random.h"

#include <utility>

Hazards::Hazards(Surface& surface, Random& random, const Clock& clock, std::function<void(Sound)> play)
    : surface_(surface), random_(random), clock_(clock), play_(std::move(play))
{
}

std::uint32_t Hazards::seedAt(std::int64_t timeOfDayMs)
{
    // Converts milliseconds to the seconds that seedFromTime is given, so 45000 ms becomes 45.0.
    return seedFromTime(double(timeOfDayMs) / 1000.0);
}

void Hazards::reseedFromTimeOfDay()
{
    // A seed passed to tick takes the place of the clock, and lastSeed_ records whichever seed was
    // used.
    lastSeed_ = seedGiven_ ? *seedGiven_ : seedFromTime(clock_.timeOfDay());
    random_.seed(lastSeed_);
}

void Hazards::tick(HazardRoutine routine, const HazardInputs& in, std::optional<std::uint32_t> seed)
{
    in_ = in;
    seedGiven_ = seed;
    // Reset here so that lastSeed() reads 0 after a routine that never reseeds.
    lastSeed_ = 0;
    switch (routine) {
    case HazardRoutine::None:
        break;
    case HazardRoutine::SlidingBlocks:
        slidingBlocks();
        break;
    case HazardRoutine::TrackerDisc:
        // The platform's loop area, the disc, then the bouncing square's box,
        // the platform and the square.
        trackerLap();
        moveTrackerDisc();
        platformAndBouncer();
        break;
    case HazardRoutine::Shutter:
        shutter();
        break;
    case HazardRoutine::PistonWave:
        pistonWave();
        break;
    case HazardRoutine::CombAndRoamers:
        reseedFromTimeOfDay();
        comb();
        roamers();
        break;
    case HazardRoutine::Cannon:
        // The cannon first, then the seesaw bar and the lift.
        reseedFromTimeOfDay();
        cannon();
        seesawAndLift();
        break;
    }
}

void Hazards::fixedTick(HazardRoutine routine, const HazardInputs& in)
{
    in_ = in;
    switch (routine) {
    case HazardRoutine::TrackerDisc:
        trackerLap();
        platformAndBouncer();
        break;
    case HazardRoutine::CombAndRoamers:
        comb();
        break;
    case HazardRoutine::Cannon:
        seesawAndLift();
        break;
    default:
        // The remaining routines have no pointer-driven or random parts, so the full tick runs
        // without a seed.
        tick(routine, in);
        break;
    }
}
