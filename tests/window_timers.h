#pragma once
// The window's timers over a fake clock, as GameWindow runs them: the
// countdown looked at every 10 ms while it runs, the run's clock every 50 ms
// from "Go!" while the view says it runs, the hazard clock every 50 ms while
// the view has it on. Each is a precise timer: it ticks on a grid of its period
// from its start, late by whatever `late` says, and a tick more than a period
// late starts its grid again from there (the ticks between are lost), as Qt's
// precise timers do. Tests play a run through it with the pointer moved
// between the ticks.
#include "fakes.h"

#include <algorithm>
#include <functional>
#include <optional>

struct WindowTimers {
    enum Which { Poll, RunClock, HazardClock };
    Game& game;
    FakeClock& clock;
    // How late (seconds) a tick of a timer comes after its due time.
    std::function<double(Which)> late = [](Which) { return 0.0; };
    // Called before and after each hazard tick (a test may set the time of
    // day before, look at the course after).
    std::function<void()> beforeHazardTick, afterHazardTick;

    WindowTimers(Game& g, FakeClock& c) : game(g), clock(c) { sync(); }

    struct Timer {
        double period;
        std::optional<double> due;
        double fires = 0; // the due time and the tick's lateness
    };
    Timer timers[3] = {{0.010, {}}, {0.050, {}}, {0.050, {}}};

    void schedule(Which which, double due)
    {
        timers[which].due = due;
        timers[which].fires = due + late(which);
    }

    // Starts and stops the timers as the window does after every event.
    void sync()
    {
        const auto runWhile = [&](Which which, bool on) {
            if (on && !timers[which].due)
                schedule(which, clock.t + timers[which].period);
            else if (!on)
                timers[which].due.reset();
        };
        runWhile(Poll, game.view().clocks.countdown);
        runWhile(RunClock, game.view().clocks.run);
        runWhile(HazardClock, game.view().clocks.hazards);
    }

    // Plays every tick due before `until` (seconds) in time order, then sets
    // the clock there.
    void runUntil(double until)
    {
        for (;;) {
            int next = -1;
            double at = until;
            for (int i = 0; i < 3; ++i) {
                if (timers[i].due && timers[i].fires < at) {
                    at = timers[i].fires;
                    next = i;
                }
            }
            if (next < 0)
                break;
            Timer& t = timers[next];
            clock.advance(std::max(0.0, at - clock.t));
            double due = *t.due + t.period;
            if (due < clock.t)
                due = clock.t + t.period;
            schedule(Which(next), due);
            switch (Which(next)) {
            case Poll:
                game.tick(GameClock::Countdown);
                break;
            case RunClock:
                game.tick(GameClock::Run);
                break;
            case HazardClock:
                if (beforeHazardTick)
                    beforeHazardTick();
                game.tick(GameClock::Hazards);
                if (afterHazardTick)
                    afterHazardTick();
                break;
            }
            sync();
        }
        clock.advance(std::max(0.0, until - clock.t));
    }

    void press(float x, float y)
    {
        game.move(x, y);
        game.press(MouseButton::Left, x, y);
        sync();
    }
    void move(float x, float y)
    {
        game.move(x, y);
        sync();
    }
};
