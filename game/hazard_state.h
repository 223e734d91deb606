#pragma once
// Values the hazard routines keep from tick to tick. All zero when the window is
// created; never reset by a stage load, a failure or a clear. Each field belongs
// to exactly one routine.
#include "bool16.h"

#include <cstdint>

struct HazardState {
    std::int32_t shutterTick = 0;       // PNStage3, 0..147
    std::int32_t blockTick = 0;         // PStage4
    std::int32_t waveTick = 0;          // PNStage4
    std::int32_t combTick = 0;          // PNStage5
    float roamerX[3] = {0, 0, 0};       // PNStage5
    float roamerY[3] = {0, 0, 0};
    float roamerAngle[3] = {0, 0, 0};   // whole degrees
    std::int32_t trackerTick = 0;       // PFStage
    double trackerX = 0, trackerY = 0;
    std::int32_t bouncerX = 0;
    float bouncerY = 0;
    Bool16 bouncerRight = False16;
    Bool16 bouncerDown = False16;
    std::int32_t cannonTick = 0;        // PNStage6
    std::uint8_t cannonPhase = 0;
    float aimX = 0, aimY = 0;
    float shotX[5] = {0, 0, 0, 0, 0};
    float shotY[5] = {0, 0, 0, 0, 0};
    float shotAngle[5] = {0, 0, 0, 0, 0};
    Bool16 shardAlive[5] = {0, 0, 0, 0, 0}; // index 1..4 used
};
