#pragma once
// How a run ended, as the run log stores it and the failure mark names it.
#include <QString>

enum class RunOutcome {
    Clear,   // reached the goal
    Wall,    // touched a pixel of the course picture that is no part of the way
    Hazard,  // touched a pixel a moving hazard had drawn over the course picture
    Release, // let go of the button off the goal (behind a dialog or a menu too)
    Timeout, // the time limit ran out
};

inline constexpr int RunOutcomeCount = 5;

// The word stored in Runs.csv: clear, wall, hazard, release, timeout.
inline const char* outcomeName(RunOutcome o)
{
    static const char* const names[RunOutcomeCount] = {"clear", "wall", "hazard", "release", "timeout"};
    return names[int(o)];
}

// The one word the failure mark shows beside its ring; empty for a clear.
inline QString outcomeWord(RunOutcome o)
{
    switch (o) {
    case RunOutcome::Wall:
        return QStringLiteral("壁");
    case RunOutcome::Hazard:
        return QStringLiteral("障害物");
    case RunOutcome::Timeout:
        return QStringLiteral("時間切れ");
    case RunOutcome::Release:
        return QStringLiteral("ゴールの外");
    case RunOutcome::Clear:
        break;
    }
    return QString();
}
