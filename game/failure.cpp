/*
 * Shows the failure effect. Failuer ends the recording, stops Timer1, hides the clock, both "Go!"
 * labels and the lamp, draws the burst, shows black, then plays sound 33 and clears. drawBurst
 * draws every circle before it returns, and the clear burst uses it too.
 */
#include "form1.h"

#include <cmath>

void Form1::Failuer(float x, float y)
{
    // The end is taken from the clock before the burst, which takes a while to draw.
    replays.recorder.end(RunEnd::Failure, clock_.now(), x, y);
    Timer1.enabled = false;
    Label1.text.clear();
    Label2[1].visible = false;
    Label2[0].visible = false;
    Image2.visible = false;

    drawBurst(failCircleCount, x, y, false);
    surface.fillBox(0, 0, ClientWidth, ClientHeight, Black);
    host_.present();
    // The sound comes only after the black frame is on screen.
    soundOrBeep(33);
    surface.clear();
}

void Form1::drawBurst(int count, double x, double y, bool clearSounds)
{
    // Presented every few circles so that a person sees the burst build up; no
    // event is handled while it is drawn.
    constexpr int CirclesPerFrame = 10;
    for (int i = 0; i < count; ++i) {
        const int cx = static_cast<int>(std::floor(random_.next() * 600 + 1));
        const int cy = static_cast<int>(std::floor(random_.next() * 360 + 1));
        const int radius = static_cast<int>(std::floor(random_.next() * 50)) + 1;
        const Colour colour = paletteColour(static_cast<int>(std::floor(random_.next() * 16)));
        surface.circle(cx, cy, radius, colour);
        surface.line(x, y, cx, cy, colour);
        if (clearSounds && static_cast<int>(std::floor(random_.next() * 100)) == 0)
            soundOrBeep(33);
        // For example, 500 circles give 50 presents in the loop plus the final one below, which
        // also shows any remainder, such as the last 7 of 357.
        if ((i + 1) % CirclesPerFrame == 0)
            host_.present();
    }
    host_.present();
}
