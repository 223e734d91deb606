#pragma once
// One run of a course: armed by a press on the start area, a countdown of three
// lamps, then the clock; the pointer's whole track is judged pixel by pixel
// until the run reaches the goal, touches a wall, is let go of or runs out of
// time. The run tells the game how it ended; the game draws and records that.
//
// It reads the course from the surface the window shows, and shows its lamps,
// "Go!" and clock on the side panel's signs.
#include "colour.h"
#include "run_signs.h"
#include "track.h"
#include "run_outcome.h"

#include <functional>

class Clock;
class Surface;

enum class MouseButton { Left, Right, Middle };

// The mouse buttons held at a moment, as the window system reports them.
struct HeldButtons {
    bool left = false, middle = false, right = false;
    bool has(MouseButton b) const
    {
        return b == MouseButton::Left ? left : b == MouseButton::Middle ? middle : right;
    }
};

// The colours that make a course and its time limit.
struct RunLegend {
    Colour start = White, goal = Black, path = Black;
    int limitSeconds = 0;
};

class Run {
public:
    // How a handler left the run: going on, or ended at (x, y), and why.
    struct Verdict {
        enum class Kind { Going, Clear, Failure } kind = Kind::Going;
        float x = 0, y = 0;
        RunOutcome why = RunOutcome::Clear;
        bool ended() const { return kind != Kind::Going; }
    };

    Run(const Surface& surface, const Clock& clock, RunSigns& signs, std::function<void(Sound)> play);

    void setLegend(const RunLegend& legend) { legend_ = legend; }
    const RunLegend& legend() const { return legend_; }

    // A press: arms a run when it is on the start colour and no countdown runs.
    // stepThirtieths: how long each countdown step lasts.
    bool press(MouseButton button, float x, float y, int stepThirtieths);
    // The countdown: each call performs every step whose time has come (targets
    // fixed against the press, so a late call never stretches it).
    void pollCountdown();
    bool countdownActive() const { return countdownStep_ != 0; }
    Verdict move(float x, float y);
    Verdict release(MouseButton button, float x, float y);
    // The 50 ms clock: the clock text, the time limit, and the pixel under a
    // pointer that stood still (a hazard may have moved onto it).
    Verdict clockTick();
    // After anything that could have taken the button away: a run whose button
    // is no longer held ends as a release at the last position it saw. A
    // hidden-mode right-button run is never ended so.
    Verdict checkButtons(HeldButtons held);
    // The run ends here whatever it was doing (a failure or a clear decided by
    // the game); the countdown, if any, plays on.
    void stop() { armed_ = false; }
    // A clear during the countdown: the countdown no longer counts.
    void endCountdownCount() { countingDown_ = false; }

    bool armed() const { return armed_; }
    bool countingDown() const { return countingDown_; }
    // Whether the last run was armed with the right button (the hidden mode);
    // a clear's keyword depends on it.
    bool rightButtonRun() const { return rightButtonRun_; }
    void setRightButtonRun(bool right) { rightButtonRun_ = right; }
    // Where the pointer was last seen over the course (also while no run is armed).
    float pointerX() const { return pointerX_; }
    float pointerY() const { return pointerY_; }
    void setPointer(float x, float y) { pointerX_ = x; pointerY_ = y; }
    // The run's time from "Go!" (from the press when the goal was reached
    // during the countdown), in seconds.
    double elapsed() const;
    // Monotonic clock reading at "Go!".
    double goTime() const { return goTime_; }
    // The clock's ticks since "Go!": past 30000 the count goes back to 1000,
    // so it stays in range however long the clock runs ("Go!" goes at 21).
    int clockTicks() const { return ticks_; }
    TrackRecorder& recorder() { return recorder_; }
    const TrackRecorder& recorder() const { return recorder_; }

    // The judgement of the track from (x0, y0) to (x1, y1): every pixel the
    // straight segment passes through, from the first end on, is tested in
    // order (the first end's own pixel only when the segment stays in it), and
    // the first that decides is where the run ends. Move: the start colour is
    // safe, the path colour after "Go!", the goal colour reaches the goal, any
    // other colour (outside the picture included) is a touch. Release: as Move,
    // but the second end only reaches the goal or not (Safe: off the goal).
    // Tick: the three legend colours are safe. Where the segment passes exactly
    // through a corner the two pixels beside it count together, and a touch on
    // either wins.
    enum class TrackRule { Move, Release, Tick };
    enum class TrackOutcome { Safe, Goal, Touch };
    struct TrackResult {
        TrackOutcome outcome = TrackOutcome::Safe;
        float x = 0, y = 0; // where it was decided: the pixel, or the second end
        bool atEnd = true;  // decided at the second end's own pixel
    };
    TrackResult judgeTrack(float x0, float y0, float x1, float y1, TrackRule rule) const;

    // The colour the run's tests see at (x, y): what is shown there, except that
    // the six course-header pixels count as wall. A header digit in the start
    // colour beside one in the goal colour would otherwise let a run be armed and
    // cleared with a one-pixel move.
    Colour colourAt(float x, float y) const;

private:
    void finishCountdownStep(int step);
    // Judges the track from the last position the run saw to (x, y), which
    // is recorded and becomes the last position seen.
    TrackResult followTrack(float x, float y, TrackRule rule);
    Verdict failAt(float x, float y, RunOutcome why);
    // A touch at (x, y): a hazard when what is shown there is not the course
    // picture's own pixel, else a wall.
    RunOutcome touchAt(float x, float y) const;
    // Records a position the run judged by the rule: the way to it from the
    // last position seen came out as `fromLast`.
    void recordPosition(float x, float y, TrackRule rule, TrackOutcome fromLast);

    const Surface& surface_;
    const Clock& clock_;
    RunSigns& signs_;
    std::function<void(Sound)> play_;
    RunLegend legend_;
    TrackRecorder recorder_;

    bool armed_ = false;
    bool countingDown_ = false;
    bool rightButtonRun_ = false;
    int countdownStep_ = 0; // 0 none; 1 red lamp; 2 yellow; 3 green
    int stepThirtieths_ = 30;
    double pressTime_ = 0;
    double goTime_ = 0;
    int ticks_ = 0;         // clock ticks since "Go!"
    float pointerX_ = 0, pointerY_ = 0;
    // The last position the run has seen (press, moves, release, clock tick)
    // and the button that armed it.
    float trackX_ = 0, trackY_ = 0;
    MouseButton button_ = MouseButton::Left;
};
