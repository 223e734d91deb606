#include "hazard_cycles.h"
#include "hazards.h"
#include "surface.h"

namespace {

// Band position for a shutter counter: 0, 1, ..., 74, 73, ..., 1 over 148 ticks.
int bandStep(std::int32_t tick)
{
    return tick <= hazard::ShutterCycle / 2 ? tick : hazard::ShutterCycle - tick;
}

} // namespace

// Stage 3: everything from x = 100 rightwards is black but for a 64-row band
// that slides down and up. The black uses the band of the old counter, the
// restore the band of the new one.
void Hazards::shutter()
{
    HazardState& h = state_;
    Surface& surface = surface_;
    const int v = bandStep(h.shutterTick);
    if (in_.pointerX < 70) {
        // Pointer left of the shutter: repaint all of it.
        surface.fillBox(100, 0, 480, 4 * v, Black);
        surface.fillBox(100, 4 * v + 64, 480, 360, Black);
    } else {
        // Only the strips beside the band.
        surface.fillBoxBy(100, 4 * v - 4, 380, 4, Black);
        surface.fillBoxBy(100, 4 * v + 64, 380, 4, Black);
    }
    if (++h.shutterTick >= hazard::ShutterCycle)
        h.shutterTick = 0;
    surface.restore(100, 4 * bandStep(h.shutterTick), 380, 64);
}
