/*
 * Draws a Burst one frame per drawFrame call. Each call adds up to CirclesPerFrame circles until
 * the count is used up, then, with endsBlack, one black frame, and returns false from then on. The
 * stage only moves forward, from Circles to Black to Over.
 */
#include "burst.h"

#include "colour.h"
#include "random.h"
#include "surface.h"

#include <algorithm>
#include <cmath>

// A negative count becomes zero, so the first frame draws nothing and moves straight to the next
// stage.
Burst::Burst(int count, double x, double y, bool clearSounds, bool endsBlack)
    : left_(std::max(0, count)), x_(x), y_(y), clearSounds_(clearSounds), endsBlack_(endsBlack)
{
}

bool Burst::drawFrame(Surface& surface, Random& random, const std::function<void(Sound)>& play)
{
    switch (stage_) {
    case Stage::Circles:
        for (int i = 0; i < CirclesPerFrame && left_ > 0; ++i, --left_) {
            // The four draws, and the sound draw, come in the same order as in Form1::drawBurst.
            const int cx = static_cast<int>(std::floor(random.next() * 600 + 1));
            const int cy = static_cast<int>(std::floor(random.next() * 360 + 1));
            const int radius = static_cast<int>(std::floor(random.next() * 50)) + 1;
            const Colour colour = paletteColour(static_cast<int>(std::floor(random.next() * 16)));
            surface.circle(cx, cy, radius, colour);
            surface.line(x_, y_, cx, cy, colour);
            if (clearSounds_ && static_cast<int>(std::floor(random.next() * 100)) == 0)
                play(Sound::Burst);
        }
        // The frame that uses up the count still returns true. For example, a count of 25 gives
        // frames of 10, 10 and 5 circles, then the black frame, then false.
        if (left_ == 0)
            stage_ = endsBlack_ ? Stage::Black : Stage::Over;
        return true;
    case Stage::Black:
        surface.fillBox(0, 0, surface.width(), surface.height(), Black);
        stage_ = Stage::Over;
        return true;
    case Stage::Over:
        break;
    }
    return false;
}
