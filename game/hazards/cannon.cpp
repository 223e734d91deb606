#include "cannon_flight.h"
#include "hazard_cycles.h"
#include "hazards.h"
#include "random.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

// Fire: aim at the pointer from the corner diagonally opposite its quarter.
void Hazards::fire()
{
    HazardState& h = state_;
    h.aimX = in_.pointerX;
    h.aimY = in_.pointerY;
    const flight::Corner c = flight::cornerFor(h.aimX, h.aimY);
    h.shotX[0] = c.x;
    h.shotY[0] = c.y;
    h.cannonPhase = c.phase;
    h.shotAngle[0] = flight::headingFor(c, h.aimX, h.aimY);
    play_(Sound::Lamp);
}

// One step of the shell towards its target; it bursts in the tick in which it
// has passed the target, and is drawn in that tick too.
void Hazards::flyShell()
{
    Random& random = random_;
    Surface& s = surface_;
    HazardState& h = state_;
    s.erase(double(h.shotX[0]) - 1, double(h.shotY[0]) - 1, 34, 34);
    flight::advance(h.shotX[0], h.shotY[0], h.shotAngle[0], flight::ShellStep);

    const float x = h.shotX[0], y = h.shotY[0];
    if (flight::passed(h.cannonPhase, x, y, h.aimX, h.aimY))
        h.cannonPhase = 5;
    if (h.cannonPhase == 5) {
        for (int k = 1; k <= 4; ++k) {
            h.shotX[k] = x;
            h.shotY[k] = y;
            h.shotAngle[k] = static_cast<float>(random.next() * 2 * flight::HalfTurn);
            h.shardAlive[k] = true;
        }
        play_(Sound::Burst);
    }
    s.fillBoxBy(Surface::pix(x), Surface::pix(y), 32, 32, Black);
}

// Every live shard flies 20 pixels on its own heading and flickers yellow or
// white; once all four have left the course the cannon is ready to fire.
void Hazards::shardPass()
{
    Random& random = random_;
    Surface& s = surface_;
    HazardState& h = state_;
    for (int k = 1; k <= 4; ++k) {
        if (!h.shardAlive[k])
            continue;
        s.erase(double(h.shotX[k]) - 1, double(h.shotY[k]) - 1, 26, 26);
        flight::advance(h.shotX[k], h.shotY[k], h.shotAngle[k], flight::ShardStep);
        // Drawn also for a shard that leaves in this step.
        const Colour colour = random.next() < 0.5 ? Yellow : White;
        if (h.shotX[k] < 0 || h.shotX[k] > flight::ShardRight || h.shotY[k] < 0 || h.shotY[k] > flight::ShardBottom) {
            h.shardAlive[k] = false;
            const int gone = static_cast<int>(std::count(h.shardAlive + 1, h.shardAlive + 5, false));
            if (gone == 4)
                h.cannonPhase = 0;
        }
        if (h.shardAlive[k])
            s.fillBoxBy(Surface::pix(h.shotX[k]), Surface::pix(h.shotY[k]), 24, 24, colour);
    }
}

void Hazards::cannon()
{
    HazardState& h = state_;
    switch (h.cannonPhase) {
    case 0:
        fire(); // nothing of the shell is drawn yet
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        flyShell();
        break;
    case 5:
        surface_.erase(double(h.shotX[0]) - 1, double(h.shotY[0]) - 1, 34, 34);
        shardPass();
        if (h.cannonPhase == 5) // not all four gone in this very tick
            h.cannonPhase = 6;
        break;
    case 6:
        shardPass();
        break;
    }
}

// The seesaw bar tilting between two parts of the path, the lift platform in
// its shaft and the three white bars across the shaft; then the counter.
void Hazards::seesawAndLift()
{
    Surface& s = surface_;
    HazardState& h = state_;
    s.restore(160, 8, 102, 80);
    const int savedWidth = s.lineWidth();
    s.setLineWidth(12);
    int v = h.cannonTick % 64;
    if (v > 32)
        v = 64 - v;
    s.line(168, 2 * v + 16, 254, 80 - 2 * v, in_.path);
    s.setLineWidth(savedWidth);

    int p = h.cannonTick % 152;
    if (p > 76)
        p = 152 - p;
    s.restore(120, 2 * p + 156, 80, 14);
    int q = (h.cannonTick + 1) % 152;
    if (q > 76)
        q = 152 - q;
    s.fillBoxBy(120, 2 * q + 156, 79, 13, in_.path);
    s.fillBoxBy(150, 192, 49, 10, White);
    s.fillBoxBy(120, 230, 50, 10, White);
    s.fillBoxBy(150, 270, 49, 10, White);

    if (++h.cannonTick > hazard::CannonTickMax)
        h.cannonTick = 0;
}

