#pragma once
// The game's state around best runs: the recorder of the run under way, the
// loaded stage's best run, the replay being shown and the ghost choice.
#include "bestrunfile.h"
#include "track.h"

#include <QPointF>
#include <QSet>
#include <QString>
#include <optional>

struct ReplayShow {
    bool active = false;
    double t0 = 0;        // clock reading when the replay began (the recorded press)
    int moment = 0;       // moments shown: 0 red lamp, 1 yellow, 2 green, 3 "Go!", 4 the end
    std::size_t hint = 0; // track index reached, so each frame costs a step
    QPointF marker;
};

struct Replays {
    TrackRecorder recorder;
    std::optional<BestRun> best; // the loaded stage's, when it belongs to this course picture
    ReplayShow show;
    bool ghost = false;          // 記録 → ゴーストを表示, kept in [Replay] Ghost
    QSet<QString> refusedTold;   // stages whose best-run file was refused and told so
};
