#include "hazard_reach.h"

#include "cannon_flight.h"
#include "hazard_cycles.h"

#include <array>
#include <cmath>

namespace hazardreach {

namespace {

QRect box(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

const QRect Everywhere = box(0, 0, 479, 359);

// Each routine's boxes, as its drawing code fills them (tests/test_hazards.cpp
// runs every routine over its states and holds each painted pixel to these).
const std::array SlidingBlocks = {
    PaintArea{box(32, 228, 216, 242), PaintPath | PaintBlue},  // lower corridor and its block
    PaintArea{box(224, 8, 240, 104), PaintPath | PaintBlue},   // upright corridor, its block, the plug
    PaintArea{box(193, 152, 337, 170), PaintPath | PaintBlue}, // upper corridor and its block
};
const std::array TrackerDisc = {
    PaintArea{Everywhere, PaintBlack},                          // the disc goes where the pointer is
    PaintArea{box(40, 32, 129, 217), PaintPath},                // the platform round its loop
    PaintArea{box(328, 96, 424, 192), PaintPath | PaintBlack},  // the bouncing square's box
};
const std::array Shutter = {
    PaintArea{box(100, 0, 479, 359), PaintBlack},
};
const std::array PistonWave = {
    PaintArea{box(140, 125, 279, 187), PaintPath | PaintRed | PaintYellow}, // the ten columns
    PaintArea{box(28, 202, 59, 312), PaintPath | PaintYellow},             // the left lift
    PaintArea{box(60, 202, 91, 312), PaintPath | PaintRed},                // the right lift
};
const std::array CombAndRoamers = {
    PaintArea{box(132, 268, 312, 324), PaintPath | PaintBlue}, // the comb
    PaintArea{box(0, 0, 478, 358), PaintBlack},                // the roaming squares
};
const std::array Cannon = {
    PaintArea{Everywhere, PaintBlack | PaintYellow | PaintWhite}, // the shell, the shards, the lift's bars
    PaintArea{box(160, 8, 261, 87), PaintPath},                   // the seesaw bar
    PaintArea{box(120, 156, 199, 321), PaintPath},                // the lift platform in its shaft
};

bool within(double v, double low, double high)
{
    return v >= low && v <= high;
}

bool whole(double v)
{
    return v == std::floor(v);
}

// A state field out of its range, by name.
struct Fault {
    const char* field = nullptr;
    void operator()(bool ok, const char* name)
    {
        if (!ok && !field)
            field = name;
    }
};

// The pointer is anywhere an X pointer can be, relative to the window.
constexpr double PointerLow = -32768, PointerHigh = 32767;
// How far a shell can fly before it passes a target in the pointer's range.
constexpr int MaxShellSteps = 4000;

// A shell of phase 1 to 4 is where its flight from its corner towards its
// target has taken it, on the heading the cannon fired it on, short of the
// target.
bool shellInFlight(const HazardState& s)
{
    const flight::Corner c = flight::cornerFor(s.aimX, s.aimY);
    if (c.phase != s.cannonPhase || s.shotAngle[0] != flight::headingFor(c, s.aimX, s.aimY))
        return false;
    float x = c.x, y = c.y;
    for (int k = 0; k <= MaxShellSteps; ++k) {
        if (x == s.shotX[0] && y == s.shotY[0])
            return true;
        flight::advance(x, y, s.shotAngle[0], flight::ShellStep);
        if (flight::passed(s.cannonPhase, x, y, s.aimX, s.aimY))
            return false;
    }
    return false;
}

void checkCannon(const HazardState& s, Fault& fault)
{
    fault(within(s.cannonTick, 0, hazard::CannonTickMax), "cannonTick");
    fault(s.cannonPhase <= 6, "cannonPhase");
    fault(within(s.aimX, PointerLow, PointerHigh) && within(s.aimY, PointerLow, PointerHigh), "aim");
    // The shell: fired at headings between a quarter turn back and three
    // forward, and never further than a step past its target.
    fault(within(s.shotAngle[0], -flight::HalfTurn, 2 * flight::HalfTurn)
              && within(s.shotX[0], PointerLow - flight::ShellStep, PointerHigh + flight::ShellStep)
              && within(s.shotY[0], PointerLow - flight::ShellStep, PointerHigh + flight::ShellStep),
          "shot");
    fault(!s.shardAlive[0], "shardAlive");
    int alive = 0;
    for (int k = 1; k <= 4; ++k) {
        // A shard bursts where the shell is and flies a step a tick while it
        // stays on the course: a live one that has flown is on it, any other is
        // within a step of where a shell can be.
        constexpr double Reach = flight::ShellStep + flight::ShardStep;
        fault(within(s.shotAngle[k], 0, 2 * flight::HalfTurn + 1e-3)
                  && within(s.shotX[k], PointerLow - Reach, PointerHigh + Reach)
                  && within(s.shotY[k], PointerLow - Reach, PointerHigh + Reach),
              "shard");
        if (s.cannonPhase == 6 && s.shardAlive[k])
            fault(within(s.shotX[k], 0, flight::ShardRight) && within(s.shotY[k], 0, flight::ShardBottom), "shard");
        alive += s.shardAlive[k] ? 1 : 0;
    }
    switch (s.cannonPhase) {
    case 0:
        fault(alive == 0, "shardAlive");
        break;
    case 5:
        // Burst this tick: all four shards where the shell is.
        for (int k = 1; k <= 4; ++k)
            fault(s.shotX[k] == s.shotX[0] && s.shotY[k] == s.shotY[0], "shard");
        fault(alive == 4, "shardAlive");
        break;
    case 6:
        fault(alive > 0, "shardAlive");
        break;
    default:
        fault(alive == 0, "shardAlive");
        fault(shellInFlight(s), "shot");
        break;
    }
}

} // namespace

std::span<const PaintArea> paintAreas(HazardRoutine routine)
{
    switch (routine) {
    case HazardRoutine::None:
        break;
    case HazardRoutine::SlidingBlocks:
        return SlidingBlocks;
    case HazardRoutine::TrackerDisc:
        return TrackerDisc;
    case HazardRoutine::Shutter:
        return Shutter;
    case HazardRoutine::PistonWave:
        return PistonWave;
    case HazardRoutine::CombAndRoamers:
        return CombAndRoamers;
    case HazardRoutine::Cannon:
        return Cannon;
    }
    return {};
}

std::uint8_t paintsAt(HazardRoutine routine, int x, int y)
{
    std::uint8_t paints = 0;
    for (const PaintArea& a : paintAreas(routine))
        if (a.box.contains(x, y))
            paints |= a.paints;
    return paints;
}

bool isPaint(std::uint8_t paints, Colour c, Colour path)
{
    return ((paints & PaintPath) && c == path) || ((paints & PaintBlack) && c == Black)
           || ((paints & PaintBlue) && c == Blue) || ((paints & PaintRed) && c == Red)
           || ((paints & PaintYellow) && c == Yellow) || ((paints & PaintWhite) && c == White);
}

const char* unreachableField(const HazardState& s)
{
    Fault fault;
    fault(within(s.shutterTick, 0, hazard::ShutterCycle - 1), "shutterTick");
    fault(within(s.blockTick, 0, hazard::BlockTickMax), "blockTick");
    fault(within(s.waveTick, 0, hazard::WaveWrap - 1), "waveTick");
    fault(within(s.combTick, 0, hazard::CombWrap - 1), "combTick");
    for (int i = 0; i < 3; ++i) {
        // From 0, 0 a square moves only into its box; headings are whole degrees.
        fault(within(s.roamerX[i], 0, hazard::RoamerRight) && within(s.roamerY[i], 0, hazard::RoamerBottom),
              "roamer");
        fault(whole(s.roamerAngle[i]) && within(s.roamerAngle[i], 0, 359), "roamerAngle");
    }
    fault(within(s.trackerTick, 0, hazard::TrackerTickMax), "trackerTick");
    // The disc creeps by halves of a pixel from 0, 0.
    fault(within(s.trackerX, 0, hazard::TrackerRight) && within(s.trackerY, 0, hazard::TrackerBottom)
              && whole(2 * s.trackerX) && whole(2 * s.trackerY),
          "tracker");
    // The square is at 0, 0 until its first tick puts it in its box.
    fault((s.bouncerX == 0 && s.bouncerY == 0)
              || (within(s.bouncerX, hazard::BouncerLeft, hazard::BouncerRight)
                  && within(s.bouncerY, hazard::BouncerTop, hazard::BouncerBottom)),
          "bouncer");
    checkCannon(s, fault);
    return fault.field;
}

} // namespace hazardreach
