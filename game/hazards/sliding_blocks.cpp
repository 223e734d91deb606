#include "hazard_cycles.h"
#include "hazards.h"
#include "surface.h"

// Old stage 4: three blue blocks slide in three path-coloured corridors; the
// upright corridor also carries a fixed blue plug.
void Hazards::slidingBlocks()
{
    HazardState& h = state_;
    Surface& surface = surface_;
    const Colour pathColor = in_.path;
    if (++h.blockTick > hazard::BlockTickMax)
        h.blockTick = 0;

    // 0, 1, ..., 19, 17, ..., 1, 0: 18 is skipped on the way back, 0 held twice.
    int v = h.blockTick % 38;
    if (v > 19)
        v = 37 - v;
    surface.fillBox(32, 228, 216, 242, pathColor);            // lower corridor
    surface.fillBox(8 * v + 36, 228, 8 * v + 60, 242, Blue);  // its block, 25 x 15
    surface.fillBox(224, 8, 240, 104, pathColor);             // upright corridor
    surface.fillBox(224, 4 * v + 10, 240, 4 * v + 26, Blue);  // its block, 17 x 17
    surface.fillBox(224, 28, 240, 44, Blue);                  // the fixed plug

    // 0, 1, ..., 5, 3, 2, 1, 0: 4 skipped on the way back, 0 held twice.
    int w = h.blockTick % 10;
    if (w > 5)
        w = 9 - w;
    surface.fillBox(193, 152, 337, 170, pathColor);                // upper corridor
    surface.fillBox(15 * w + 193, 152, 15 * w + 258, 170, Blue);  // its block, 66 x 19
}
