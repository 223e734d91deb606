#include "course.h"
#include "form1.h"
#include "track_walk.h"

#include <cmath>

Colour Form1::runColourAt(float x, float y) const
{
    return runColourAtPixel(Surface::pix(x), Surface::pix(y));
}

Colour Form1::runColourAtPixel(int px, int py) const
{
    const bool header = (py == 0 || py == CourseHeight - 1) && isCourseHeaderPixel(px, py);
    const QImage& shown = surface.image();
    if (header || px < 0 || py < 0 || px >= shown.width() || py >= shown.height())
        return NoColour;
    return fromQRgb(reinterpret_cast<const QRgb*>(shown.constScanLine(py))[px]);
}

Form1::TrackResult Form1::judgeTrack(float x0, float y0, float x1, float y1, TrackRule rule) const
{
    // The pixels are read straight from the shown image, compared as 24-bit
    // values: this loop runs for every pixel of every pointer event.
    const QImage& shown = surface.image();
    const int width = shown.width(), height = shown.height();
    const uchar* const bits = shown.constBits();
    const qsizetype stride = shown.bytesPerLine();
    constexpr QRgb Rgb = 0x00FFFFFFu;
    const QRgb start = toQRgb(startColor) & Rgb, goal = toQRgb(goalColor) & Rgb, path = toQRgb(pathColor) & Rgb;
    const bool pathSafe = rule == TrackRule::Tick || !countingDown;
    const auto verdict = [&](int px, int py, bool atEnd) {
        const bool inside = px >= 0 && py >= 0 && px < width && py < height
                            && !((py == 0 || py == CourseHeight - 1) && isCourseHeaderPixel(px, py));
        // Outside the surface, and on a header pixel, nothing matches: wall.
        const QRgb c = inside ? reinterpret_cast<const QRgb*>(bits + py * stride)[px] & Rgb : ~Rgb;
        if (rule == TrackRule::Release && atEnd)
            return c == goal ? TrackOutcome::Goal : TrackOutcome::Safe;
        if (c == start || (c == path && pathSafe))
            return TrackOutcome::Safe;
        if (c == goal)
            return rule == TrackRule::Tick ? TrackOutcome::Safe : TrackOutcome::Goal;
        return TrackOutcome::Touch;
    };
    TrackWalk walk(x0, y0, x1, y1);
    const auto here = [&] { return verdict(walk.x(), walk.y(), walk.atEnd()); };
    // Where it was decided: the event's own position at the second end, so a
    // run that ends there ends exactly where the pointer was.
    const auto decided = [&](TrackOutcome o) {
        return walk.atEnd() ? TrackResult{o, x1, y1, true} : TrackResult{o, float(walk.x()), float(walk.y()), false};
    };
    // The first end's pixel was judged when the run saw it; it is tested again
    // only when the segment never leaves it.
    if (walk.atEnd())
        return decided(here());
    while (walk.next()) {
        const TrackOutcome o = here();
        if (o == TrackOutcome::Safe)
            continue;
        if (o == TrackOutcome::Goal && walk.beside()) {
            // The pixel on the other side of the corner is touched at the same
            // moment: touching a wall there is touching a wall.
            const TrackResult goal = decided(o);
            walk.next();
            if (here() == TrackOutcome::Touch)
                return decided(TrackOutcome::Touch);
            return goal;
        }
        return decided(o);
    }
    return {TrackOutcome::Safe, x1, y1, true};
}

Form1::TrackResult Form1::followTrack(float x, float y, TrackRule rule)
{
    const TrackResult r = judgeTrack(trackX_, trackY_, x, y, rule);
    trackX_ = x;
    trackY_ = y;
    return r;
}

void Form1::buttonsCheck(HeldButtons held)
{
    if (!running || runButton_ == MouseButton::Right || held.has(runButton_))
        return;
    mouseUp(runButton_, trackX_, trackY_);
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
    // The run's track starts where it was armed; the pointer is there too.
    trackX_ = cursorX = x;
    trackY_ = cursorY = y;
    runButton_ = button;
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
    const TrackResult r = followTrack(x, y, TrackRule::Move);
    if (r.outcome == TrackOutcome::Safe)
        return;
    if (r.outcome == TrackOutcome::Goal) {
        StageClear(r.x, r.y);
        return;
    }
    running = False16;
    Failuer(r.x, r.y);
}

void Form1::mouseUp(MouseButton button, float x, float y)
{
    if (button == MouseButton::Right)
        return;
    if (running) {
        replays.recorder.point(clock_.now(), x, y);
        // The way to the release point is judged like a move; the release point
        // itself only by whether it is on the goal.
        const TrackResult r = followTrack(x, y, TrackRule::Release);
        if (r.outcome == TrackOutcome::Goal) {
            StageClear(r.x, r.y);
            return;
        }
        if (r.outcome == TrackOutcome::Touch)
            Failuer(r.x, r.y);
        else
            Failuer(cursorX, cursorY);
    }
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
    const TrackResult r = followTrack(cursorX, cursorY, TrackRule::Tick);
    if (r.outcome == TrackOutcome::Touch) {
        running = False16;
        Failuer(r.x, r.y);
        return;
    }
    if (tickCount > 20) {
        Label2[0].visible = false;
        Label2[1].visible = false;
    }
}
