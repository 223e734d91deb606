#pragma once
// The verifier: plays a best run again against its course with the game's own
// judge (a Run over a surface of the course, the same colours and rules) and
// the stage's own hazard routines, and tells whether the file is the run it
// claims to be.
//
// A file holds the inputs the game cannot derive: the pointer's track with its
// times, the time of day at the press and the hazards as the run found them.
// Everything the rules decide the verifier works out itself: the countdown's
// moments, the clocks' ticks (a tick the file leaves out is ticked at its
// time), each tick's seed, the pointer the hazards see, what they draw, the
// judgement of every pixel and the time. What the file claims beyond its
// inputs is held to these bounds and refused past them (README, "Best-run
// files", "What a verified run proves").
#include "bestrunfile.h"
#include "hazards.h"

#include <QImage>
#include <QString>

struct Verification {
    enum class Outcome {
        Genuine,       // the track clears where and when the file says (within a tick)
        NotGenuine,    // it departs from what the file claims: reason, pixel and time
        NotVerifiable, // a first-version file of a hazard stage: its hazards were not kept
    };
    Outcome outcome = Outcome::NotVerifiable;
    QString reason; // one line, the pixel and time named
    // The reason for machines (the board's answers, scripts): a short ASCII
    // word that names the rule, stable across versions ("wall", "time-limit").
    QString code;
    int x = -1, y = -1;
    std::uint32_t ms = 0; // since the press

    bool genuine() const { return outcome == Outcome::Genuine; }
};

namespace verify {
// How late a clock tick may come: at most this long after the 50 ms that
// follow the tick before it (or "Go!" for the run's clock, the press for the
// hazard clock). Measured with tools/perf/timer_lateness.py and the
// end-to-end runs on a busy two-core machine: at most 74 to 97 ms.
constexpr int TickLateMs = 150;
// How far a clock may fall behind its 50 ms grid over a run (a tick more than
// 50 ms late starts the timer's grid again, and the ticks between are lost):
// this much plus 1% of the time since the press. Measured: 235 ms behind after
// 45 s on the same machine.
constexpr int ClockLagMs = 500;
constexpr int ClockLagPercent = 1;
// How fast the pointer may move: over any stretch of the track at most this
// many pixels a millisecond, and one leap of the course's width besides.
constexpr int PointerPxPerMs = 20;
constexpr int PointerLeapPx = 480;
// The kept time may differ from the track's (from "Go!" to where the clear is
// decided) by the rounding of the two clocks' readings: under a hundredth.
constexpr int TimeSlackMs = 10;
// Files before version 4 keep each hazard tick's seed, drawn from the time of
// day as a wall clock gave it: each must follow from one time of day at the
// press and its tick's time, within the two clocks' readings (this many ms
// each way between ticks) and a drift of 1 ms a second.
constexpr int SeedJitterMs = 2;
} // namespace verify

// routine: the hazards of the stage the run is for (None for a still course).
Verification verifyBestRun(const BestRun& run, const QImage& picture, HazardRoutine routine);
