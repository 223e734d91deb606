#pragma once
// The built-in stages' moving hazards: what each of the six routines keeps from
// tick to tick and what it draws on the game's surface. The game runs one tick
// every 50 ms on a stage that has a routine; the course check runs the parts
// that depend on the tick alone, without a game around them.
#include "colour.h"
#include "hazard_state.h"
#include "sounds.h"

#include <cstdint>
#include <functional>
#include <optional>

class Clock;
class Random;
class Surface;

enum class HazardRoutine {
    None,
    SlidingBlocks,  // old stage 4: three blocks sliding in their corridors
    TrackerDisc,    // old final stage: a disc that creeps after the pointer, a platform, a bouncing square
    Shutter,        // stage 3: a black shutter with a band that slides up and down
    PistonWave,     // stage 4: a travelling wave of columns and two lifts
    CombAndRoamers, // stage 5: a sliding comb and three squares roaming at random
    Cannon,         // final stage: a cannon firing at the pointer, a seesaw bar and a lift
};

// What a tick needs to know of the game at that moment.
struct HazardInputs {
    float pointerX = 0, pointerY = 0; // the pointer over the course
    bool runArmed = false;            // a run is under way (from the press)
    Colour path = Black;              // the course's path colour
};

class Hazards {
public:
    Hazards(Surface& surface, Random& random, const Clock& clock, std::function<void(Sound)> play);

    // One tick of the routine; nothing for None. The routines that move at
    // random re-seed the random source from the time of day, or with `seed`
    // when one is given (a recorded tick played again).
    void tick(HazardRoutine routine, const HazardInputs& in, std::optional<std::uint32_t> seed = std::nullopt);
    // What the last tick seeded the random source with; 0 on a stage whose
    // hazards never move at random.
    std::uint32_t lastSeed() const { return lastSeed_; }
    // A random seed for a time of day in ms since midnight, as the routines that
    // re-seed draw it from the clock.
    static std::uint32_t seedAt(std::int64_t timeOfDayMs);
    // Whether the routine re-seeds the random source on every tick.
    static bool seeded(HazardRoutine routine)
    {
        return routine == HazardRoutine::CombAndRoamers || routine == HazardRoutine::Cannon;
    }
    // The same tick without the parts that follow the pointer or move at random
    // (the roaming squares, the tracker disc, the cannon), so what it draws
    // depends on the tick alone.
    void fixedTick(HazardRoutine routine, const HazardInputs& in);
    // Whether the routine has parts that depend on the tick alone.
    static bool hasFixedParts(HazardRoutine routine) { return routine != HazardRoutine::None; }
    // Draws at once, as the hazard stands and without moving it, what the
    // routine hides: the whole shutter of stage 3 around its band. Run when the
    // course shows anew (a stage load, the window cleared after a burst), so
    // what the shutter covers is never seen until its ticks have blackened it
    // again. The other routines redraw themselves at every tick: nothing.
    void cover(HazardRoutine routine);

    // All zero when the game starts; never reset by a stage load, a failure or a
    // clear.
    const HazardState& state() const { return state_; }
    HazardState& state() { return state_; }
    void setState(const HazardState& state) { state_ = state; }

private:
    void slidingBlocks();
    void trackerLap();
    void moveTrackerDisc();
    void platformAndBouncer();
    void shutter();
    void coverShutter();
    void pistonWave();
    void comb();
    void roamers();
    void cannon();
    void fire();
    void flyShell();
    void shardPass();
    void seesawAndLift();
    // The stages whose squares and shells move at random draw from the shared
    // random source re-seeded from the time of day on every tick.
    void reseedFromTimeOfDay();

    Surface& surface_;
    Random& random_;
    const Clock& clock_;
    std::function<void(Sound)> play_;
    HazardState state_;
    HazardInputs in_;
    std::optional<std::uint32_t> seedGiven_;
    std::uint32_t lastSeed_ = 0;
};
