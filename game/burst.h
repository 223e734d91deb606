#pragma once
// A burst of coloured circles, each joined by a line to one point: the title's,
// a failure's and a clear's. It is an animation: the window asks for one frame
// at a time on a timer, so a person sees it build up and the window's events
// go on meanwhile. A failure's and a clear's end with a frame that shows the
// whole area black; then the burst is over.
#include "sounds.h"

#include <functional>

class Random;
class Surface;

class Burst {
public:
    static constexpr int CirclesPerFrame = 10;
    // A frame every 10 ms: a circle a millisecond.
    static constexpr int FrameMs = 10;

    // count circles with lines from (x, y); with clearSounds each circle has a
    // one-in-a-hundred chance of the burst sound (the clear burst).
    // endsBlack: a last frame fills the area with black.
    Burst(int count, double x, double y, bool clearSounds, bool endsBlack);

    // Draws the next frame on the surface. False once the burst is over (the
    // black frame has been shown).
    bool drawFrame(Surface& surface, Random& random, const std::function<void(Sound)>& play);
    bool over() const { return stage_ == Stage::Over; }

private:
    enum class Stage { Circles, Black, Over };
    int left_;
    double x_, y_;
    bool clearSounds_;
    bool endsBlack_;
    Stage stage_ = Stage::Circles;
};
