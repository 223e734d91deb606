#include "course.h"
#include "form1.h"

#include <cmath>

Colour Form1::runColourAt(float x, float y) const
{
    return isCourseHeaderPixel(Surface::pix(x), Surface::pix(y)) ? NoColour : surface.colourAt(x, y);
}

void Form1::mouseDown(MouseButton button, float x, float y)
{
    if (stopReplayOnInput())
        return;
    if (button == MouseButton::Right && !rightButtonEnabled)
        return;
    if (countingDown)
        return;
    if (runColourAt(x, y) != startColor)
        return;

    countingDown = True16;
    running = True16;
    countdownT0_ = clock_.now();
    replays.recorder.press(countdownT0_, x, y);
    Label1.text = QStringLiteral("0");
    Timer1.enabled = false;
    if (button == MouseButton::Left)
        rightButtonRun = False16;
    else if (button == MouseButton::Right)
        rightButtonRun = True16;

    // Red lamp. The later steps are performed by pollCountdown() as their
    // times come; events are handled in between.
    Image2.visible = true;
    soundOrBeep(31);
    Image2.lamp = 0;
    Label1.text = QStringLiteral("0");
    countdownStep_ = 1;
}

void Form1::pollCountdown()
{
    // Every target is fixed against the press, so a late poll performs all the
    // overdue steps at once and the countdown is never stretched.
    while (countdownStep_ != 0) {
        const double elapsed = clock_.now() - countdownT0_;
        const double target = double(countdownStep_) * countSpeed / 30.0;
        if (!(elapsed > target))
            return;
        finishCountdownStep(countdownStep_);
    }
}

void Form1::finishCountdownStep(int step)
{
    switch (step) {
    case 1: // yellow lamp
        replays.recorder.mark(TrackRecorder::Moment::Yellow, clock_.now());
        soundOrBeep(31);
        Image2.lamp = 1;
        Label1.text = QStringLiteral("0");
        countdownStep_ = 2;
        break;
    case 2: // green lamp
        replays.recorder.mark(TrackRecorder::Moment::Green, clock_.now());
        soundOrBeep(31);
        Image2.lamp = 2;
        countdownStep_ = 3;
        break;
    default: // start
        Image2.visible = false;
        Image2.lamp = 0;
        soundOrBeep(32);
        if (running) {
            Label2[0].visible = true;
            Label2[1].visible = true;
        }
        tickCount = 0;
        Timer1.enabled = true;
        startTime = clock_.now();
        replays.recorder.mark(TrackRecorder::Moment::Go, startTime);
        countingDown = False16;
        countdownStep_ = 0;
        break;
    }
}

void Form1::mouseMove(float x, float y)
{
    if (replays.show.active)
        return; // the replay's marker is the pointer while it plays
    cursorX = x;
    cursorY = y;
    if (!running)
        return;
    replays.recorder.point(clock_.now(), x, y);
    const Colour c = runColourAt(x, y);
    if ((c == pathColor && !countingDown) || c == startColor)
        return;
    if (c == goalColor) {
        StageClear(x, y);
        return;
    }
    running = False16;
    Failuer(x, y);
}

void Form1::mouseUp(MouseButton button, float x, float y)
{
    if (button == MouseButton::Right)
        return;
    if (running)
        replays.recorder.point(clock_.now(), x, y);
    const Colour c = runColourAt(x, y);
    if (c == goalColor && running) {
        StageClear(x, y);
        return;
    }
    if (running)
        Failuer(cursorX, cursorY);
    running = False16;
}

void Form1::timer1Tick()
{
    ++tickCount;
    if (tickCount > 30000)
        tickCount = 1000;
    if (!running)
        return;
    replays.recorder.point(clock_.now(), cursorX, cursorY);

    const double elapsed = clock_.now() - startTime;
    Label1.text = QString::number(static_cast<long long>(std::floor(elapsed)));

    if (std::floor(elapsed - 0.2) >= timeLimit) {
        running = False16;
        Failuer(cursorX, cursorY);
        return;
    }
    const Colour c = runColourAt(cursorX, cursorY);
    if (c != pathColor && c != startColor && c != goalColor) {
        running = False16;
        Failuer(cursorX, cursorY);
        return;
    }
    if (tickCount > 20) {
        Label2[0].visible = false;
        Label2[1].visible = false;
    }
}
