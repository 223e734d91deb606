#include "run.h"

#include "clock.h"
#include "course.h"
#include "surface.h"
#include "track_walk.h"

#include <cmath>
#include <utility>

Run::Run(const Surface& surface, const Clock& clock, RunSigns& signs, std::function<void(Sound)> play)
    : surface_(surface), clock_(clock), signs_(signs), play_(std::move(play))
{
}

Colour Run::colourAt(float x, float y) const
{
    const int px = Surface::pix(x), py = Surface::pix(y);
    const bool header = (py == 0 || py == CourseHeight - 1) && isCourseHeaderPixel(px, py);
    const QImage& shown = surface_.image();
    if (header || px < 0 || py < 0 || px >= shown.width() || py >= shown.height())
        return NoColour;
    return fromQRgb(reinterpret_cast<const QRgb*>(shown.constScanLine(py))[px]);
}

Run::TrackResult Run::judgeTrack(float x0, float y0, float x1, float y1, TrackRule rule) const
{
    // The pixels are read straight from the shown image, compared as 24-bit
    // values: this loop runs for every pixel of every pointer event.
    const QImage& shown = surface_.image();
    const int width = shown.width(), height = shown.height();
    const uchar* const bits = shown.constBits();
    const qsizetype stride = shown.bytesPerLine();
    constexpr QRgb Rgb = 0x00FFFFFFu;
    const QRgb start = toQRgb(legend_.start) & Rgb, goal = toQRgb(legend_.goal) & Rgb,
               path = toQRgb(legend_.path) & Rgb;
    const bool pathSafe = rule == TrackRule::Tick || !countingDown_;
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

Run::TrackResult Run::followTrack(float x, float y, TrackRule rule)
{
    const TrackResult r = judgeTrack(trackX_, trackY_, x, y, rule);
    recordPosition(x, y, rule, r.outcome);
    trackX_ = x;
    trackY_ = y;
    return r;
}

void Run::recordPosition(float x, float y, TrackRule rule, TrackOutcome fromLast)
{
    // A position that would replace the newest point skips it: the track keeps
    // the newest unless going straight from the point before it to here is
    // judged as safe as going by it, so judging the kept track again decides
    // exactly as the run did.
    if (recorder_.wouldReplace(x, y)) {
        const TrackPoint& before = recorder_.beforeNewest();
        if (fromLast != TrackOutcome::Safe
            || judgeTrack(before.x, before.y, x, y, rule).outcome != TrackOutcome::Safe)
            recorder_.seal();
    }
    recorder_.point(clock_.now(), x, y);
}

Run::Verdict Run::failAt(float x, float y, RunOutcome why)
{
    armed_ = false;
    return {Verdict::Kind::Failure, x, y, why};
}

RunOutcome Run::touchAt(float x, float y) const
{
    const int px = Surface::pix(x), py = Surface::pix(y);
    const QImage& shown = surface_.image();
    const QImage& picture = surface_.picture();
    if (px < 0 || py < 0 || px >= shown.width() || py >= shown.height() || px >= picture.width()
        || py >= picture.height())
        return RunOutcome::Wall;
    const QRgb drawn = reinterpret_cast<const QRgb*>(shown.constScanLine(py))[px] & 0x00FFFFFFu;
    const QRgb course = reinterpret_cast<const QRgb*>(picture.constScanLine(py))[px] & 0x00FFFFFFu;
    return drawn == course ? RunOutcome::Wall : RunOutcome::Hazard;
}

double Run::elapsed() const
{
    // The run's clock starts at "Go!". A goal reached during the countdown (a
    // course whose start touches its goal) is timed from the press instead, so
    // the time is never negative or zero.
    return clock_.now() - (countingDown_ ? pressTime_ : goTime_);
}

bool Run::press(MouseButton button, float x, float y, int stepThirtieths)
{
    if (countingDown_ || colourAt(x, y) != legend_.start)
        return false;
    countingDown_ = true;
    armed_ = true;
    pressTime_ = clock_.now();
    stepThirtieths_ = stepThirtieths;
    recorder_.press(pressTime_, x, y, clock_.timeOfDay());
    // The run's track starts where it was armed; the pointer is there too.
    trackX_ = pointerX_ = x;
    trackY_ = pointerY_ = y;
    button_ = button;
    signs_.clockText = QStringLiteral("0");
    signs_.clockRunning = false;
    if (button == MouseButton::Left)
        rightButtonRun_ = false;
    else if (button == MouseButton::Right)
        rightButtonRun_ = true;
    // The red lamp; the later steps follow as pollCountdown() finds their time.
    signs_.lightLamp(Lamp::Red, play_);
    countdownStep_ = 1;
    return true;
}

void Run::pollCountdown()
{
    while (countdownStep_ != 0) {
        const double elapsed = clock_.now() - pressTime_;
        const double target = double(countdownStep_) * stepThirtieths_ / 30.0;
        if (!(elapsed > target))
            return;
        finishCountdownStep(countdownStep_);
    }
}

void Run::finishCountdownStep(int step)
{
    switch (step) {
    case 1:
        recorder_.mark(TrackRecorder::Moment::Yellow, clock_.now());
        signs_.lightLamp(Lamp::Yellow, play_);
        countdownStep_ = 2;
        break;
    case 2:
        recorder_.mark(TrackRecorder::Moment::Green, clock_.now());
        signs_.lightLamp(Lamp::Green, play_);
        countdownStep_ = 3;
        break;
    default:
        // "Go!": the sign shows only for a run still armed, but the clock
        // starts either way.
        signs_.go(play_, armed_);
        ticks_ = 0;
        signs_.clockRunning = true;
        goTime_ = clock_.now();
        recorder_.mark(TrackRecorder::Moment::Go, goTime_);
        countingDown_ = false;
        countdownStep_ = 0;
        break;
    }
}

Run::Verdict Run::move(float x, float y)
{
    pointerX_ = x;
    pointerY_ = y;
    if (!armed_)
        return {};
    const TrackResult r = followTrack(x, y, TrackRule::Move);
    if (r.outcome == TrackOutcome::Safe)
        return {};
    armed_ = false;
    if (r.outcome == TrackOutcome::Goal)
        return {Verdict::Kind::Clear, r.x, r.y};
    return {Verdict::Kind::Failure, r.x, r.y, touchAt(r.x, r.y)};
}

Run::Verdict Run::release(MouseButton button, float x, float y)
{
    if (button == MouseButton::Right || !armed_)
        return {};
    recorder_.noteRelease();
    // The way to the release point is judged like a move; the release point
    // itself only by whether it is on the goal.
    const TrackResult r = followTrack(x, y, TrackRule::Release);
    armed_ = false;
    if (r.outcome == TrackOutcome::Goal)
        return {Verdict::Kind::Clear, r.x, r.y};
    if (r.outcome == TrackOutcome::Touch)
        return {Verdict::Kind::Failure, r.x, r.y, touchAt(r.x, r.y)};
    // Let go off the goal: it ends where the pointer was last seen.
    return {Verdict::Kind::Failure, pointerX_, pointerY_, RunOutcome::Release};
}

Run::Verdict Run::clockTick()
{
    if (++ticks_ > 30000)
        ticks_ = 1000;
    if (!armed_)
        return {};
    recorder_.event(TrackEvent::Kind::ClockTick, clock_.now());
    const TrackResult r = followTrack(pointerX_, pointerY_, TrackRule::Tick);

    const double elapsed = clock_.now() - goTime_;
    signs_.clockText = QString::number(static_cast<long long>(std::floor(elapsed)));

    if (std::floor(elapsed - 0.2) >= legend_.limitSeconds)
        return failAt(pointerX_, pointerY_, RunOutcome::Timeout);
    if (r.outcome == TrackOutcome::Touch)
        return failAt(r.x, r.y, touchAt(r.x, r.y));
    // "Go!" goes away at the 21st tick.
    if (ticks_ > 20)
        signs_.goShown = false;
    return {};
}

Run::Verdict Run::checkButtons(HeldButtons held)
{
    if (!armed_ || button_ == MouseButton::Right || held.has(button_))
        return {};
    return release(button_, trackX_, trackY_);
}
