#include "hazards.h"
#include "surface.h"

#include "hazard_cycles.h"

// Stage 4: ten abutting columns, each with a path-coloured cell between a red
// cap above and a yellow cap below, moving as a travelling wave; and two lift
// channels whose blocks move as mirror images of each other.
void Hazards::pistonWave()
{
    HazardState& h = state_;
    Surface& surface = surface_;
    const Colour pathColor = in_.path;
    const std::int32_t c = h.waveTick;

    for (int i = 0; i < 10; ++i) {
        int a = (c + 2 * i) % 28;
        if (a > 14)
            a = 28 - a;
        const int x = 140 + 14 * i;
        surface.fillBoxBy(x, 3 * a + 125, 13, 3, Red);
        surface.fillBoxBy(x, 3 * a + 142, 13, 3, Yellow);
        surface.fillBoxBy(x, 3 * a + 128, 13, 14, pathColor);
    }

    int p = c % 22;
    int q = (c + 11) % 22;
    if (p > 11)
        p = 22 - p;
    if (q > 11)
        q = 22 - q;
    surface.fillBoxBy(28, 6 * p + 202, 31, 6, pathColor);
    surface.fillBoxBy(28, 6 * p + 240, 31, 6, pathColor);
    surface.fillBoxBy(60, 6 * q + 202, 31, 6, pathColor);
    surface.fillBoxBy(60, 6 * q + 240, 31, 6, pathColor);
    surface.fillBoxBy(28, 6 * p + 208, 31, 32, Yellow); // left lift block
    surface.fillBoxBy(60, 6 * q + 208, 31, 32, Red);    // right lift block

    h.waveTick = hazard::nextTick(h.waveTick, hazard::WaveWrap);
}
