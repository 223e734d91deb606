#pragma once
// The verifier: plays a best run again against its course with the game's own
// judge (a Run over a surface of the course, the same colours and rules) and
// the recorded hazards drawn at their ticks, and tells whether the file is the
// run it claims to be.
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

// routine: the hazards of the stage the run is for (None for a still course).
Verification verifyBestRun(const BestRun& run, const QImage& picture, HazardRoutine routine);
