#include "hazard_cycles.h"
#include "hazards.h"
#include "random.h"
#include "surface.h"

#include <cmath>

namespace {

// Degrees to radians as the roaming squares turn them.
constexpr double DegreesToRadians = 0.017453292222222222;

} // namespace

// The path-coloured comb box crossed by two rows of six blue bars that slide in
// opposite phase.
void Hazards::comb()
{
    Surface& s = surface_;
    HazardState& h = state_;
    s.fillBoxBy(132, 268, 180, 56, in_.path);
    h.combTick = hazard::nextTick(h.combTick, hazard::CombWrap);

    int b = h.combTick % 26;
    if (b > 13)
        b = 26 - b;
    for (int i = 0; i < 6; ++i)
        s.fillBoxBy(30 * i + 132 + 2 * b, 296, 4, 28, Blue); // lower row
    int d = (h.combTick + 13) % 26;
    if (d > 13)
        d = 26 - d;
    for (int i = 0; i < 6; ++i)
        s.fillBoxBy(30 * i + 132 + 2 * d, 268, 4, 28, Blue); // upper row, the mirror image
}

namespace {

// Whole part of a positive number, as a heading.
float wholePart(double v)
{
    return static_cast<float>(std::floor(v));
}

} // namespace

// Three black squares that roam the course at 8 pixels a tick and draw a new
// heading whenever they meet an edge.
void Hazards::roamers()
{
    Random& random = random_;
    Surface& s = surface_;
    HazardState& h = state_;
    // Take all three squares away before any of them moves.
    for (int i = 0; i < 3; ++i)
        s.restore(double(h.roamerX[i]) - 1, double(h.roamerY[i]) - 1, 34, 34);

    for (int i = 0; i < 3; ++i) {
        float& x = h.roamerX[i];
        float& y = h.roamerY[i];
        float& angle = h.roamerAngle[i];
        if (angle == static_cast<float>(i))
            angle = wholePart(random.next() * 88 + 1);

        const double nx = x + 8 * std::sin(angle * DegreesToRadians);
        if (nx < hazard::RoamerLow)
            angle = wholePart(random.next() * 180 + 90);
        else if (nx > hazard::RoamerRight)
            angle = static_cast<float>(static_cast<int>(random.next() * 180 + 270) % 360);
        else
            x = static_cast<float>(nx);

        // The heading as the x step left it steers the y step.
        const double ny = y + 8 * std::cos(angle * DegreesToRadians);
        if (ny < hazard::RoamerLow)
            angle = wholePart(random.next() * 180);
        else if (ny > hazard::RoamerBottom)
            angle = wholePart(random.next() * 180 + 180);
        else
            y = static_cast<float>(ny);

        s.fillBoxBy(Surface::pix(x), Surface::pix(y), 32, 32, Black);
    }
}

