#pragma once
// Values the hazard routines keep from tick to tick. All zero when the window is
// created; never reset by a stage load, a failure or a clear. Each field belongs
// to exactly one routine.

#include <cstdint>

struct HazardState {
    std::int32_t shutterTick = 0;       // the shutter, 0..147
    std::int32_t blockTick = 0;         // the sliding blocks
    std::int32_t waveTick = 0;          // the piston wave
    std::int32_t combTick = 0;          // the comb and the roaming squares
    float roamerX[3] = {0, 0, 0};       // the comb and the roaming squares
    float roamerY[3] = {0, 0, 0};
    float roamerAngle[3] = {0, 0, 0};   // whole degrees
    std::int32_t trackerTick = 0;       // the tracker disc, its platform and bouncer
    double trackerX = 0, trackerY = 0;
    std::int32_t bouncerX = 0;
    float bouncerY = 0;
    bool bouncerRight = false;
    bool bouncerDown = false;
    std::int32_t cannonTick = 0;        // the cannon, seesaw and lift
    std::uint8_t cannonPhase = 0;
    float aimX = 0, aimY = 0;
    float shotX[5] = {0, 0, 0, 0, 0};
    float shotY[5] = {0, 0, 0, 0, 0};
    float shotAngle[5] = {0, 0, 0, 0, 0};
    bool shardAlive[5] = {false, false, false, false, false}; // index 1..4 used

    bool operator==(const HazardState&) const = default;
};
