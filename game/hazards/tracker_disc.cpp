#include "hazard_cycles.h"
#include "hazards.h"
#include "surface.h"

// Advance the lap counter and put the platform's loop area back to the course.
void Hazards::trackerLap()
{
    HazardState& h = state_;
    if (++h.trackerTick > hazard::TrackerTickMax)
        h.trackerTick = 0;
    surface_.restore(40, 32, 90, 186); // x 40..129, y 32..217
}

// The solid black disc that creeps towards the pointer: fast while no run is
// armed, slow from the press on.
void Hazards::moveTrackerDisc()
{
    Surface& s = surface_;
    HazardState& h = state_;
    s.erase(h.trackerX - 14, h.trackerY - 14, 28, 28); // over the side panel too
    s.setFillSolid(true);

    const bool slow = in_.runArmed;
    const double step = slow ? 0.5 : 2.5;
    const double right = slow ? hazard::TrackerRight : hazard::TrackerRight - 2;
    const double bottom = slow ? hazard::TrackerBottom : hazard::TrackerBottom - 2;
    const double low = slow ? 1 : 3;
    // Each test sees what the one before left; less than a step away, the two
    // tests of an axis undo each other.
    if (h.trackerX < in_.pointerX && h.trackerX < right)
        h.trackerX += step;
    if (h.trackerX > in_.pointerX && h.trackerX > low)
        h.trackerX -= step;
    if (h.trackerY < in_.pointerY && h.trackerY < bottom)
        h.trackerY += step;
    if (h.trackerY > in_.pointerY && h.trackerY > low)
        h.trackerY -= step;

    s.circle(h.trackerX, h.trackerY, 12, Black);
    s.setFillSolid(false);
}

// The circulating platform (one lap of 104 ticks at 4 pixels a tick) and the
// black square bouncing in its path-coloured box.
void Hazards::platformAndBouncer()
{
    Surface& s = surface_;
    HazardState& h = state_;
    const Colour path = in_.path;
    s.fillBox(328, 96, 424, 192, path);

    const int w = h.trackerTick % 104;
    if (w <= 37)
        s.fillBox(40, 184 - 4 * w, 72, 216 - 4 * w, path);                        // up the left side
    else if (w <= 51)
        s.fillBox(4 * (w - 38) + 40, 32, 4 * (w - 38) + 72, 64, path);            // along the top
    else if (w <= 89)
        s.fillBox(96, 4 * (w - 52) + 32, 128, 4 * (w - 52) + 64, path);           // down the right side
    else
        s.fillBox(96 - 4 * (w - 90), 184, 128 - 4 * (w - 90), 216, path);         // along the bottom

    // At a wall the step is cut short to land on it.
    if (h.bouncerRight) {
        if (h.bouncerX + 11 > hazard::BouncerRight) {
            h.bouncerX = hazard::BouncerRight;
            h.bouncerRight = false;
        } else {
            h.bouncerX += 11;
        }
    } else {
        if (h.bouncerX - 11 < hazard::BouncerLeft) {
            h.bouncerX = hazard::BouncerLeft;
            h.bouncerRight = true;
        } else {
            h.bouncerX -= 11;
        }
    }
    if (h.bouncerDown) {
        if (h.bouncerY + 13 > hazard::BouncerBottom) {
            h.bouncerY = hazard::BouncerBottom;
            h.bouncerDown = false;
        } else {
            h.bouncerY += 13;
        }
    } else {
        if (h.bouncerY - 13 < hazard::BouncerTop) {
            h.bouncerY = hazard::BouncerTop;
            h.bouncerDown = true;
        } else {
            h.bouncerY -= 13;
        }
    }
    s.fillBoxBy(h.bouncerX, Surface::pix(h.bouncerY), 32, 32, Black);
}

