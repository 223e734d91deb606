#pragma once
// Best runs made in code for the board's tests: played through the game itself
// (its Run, recorder and best-run store, fake clock and host) along a built-in
// course's best route, so the verifier finds them genuine; and a forgery of one
// whose track goes straight through the walls.
#include "fakes.h"
#include "window_timers.h"

#include "coursecheck.h"
#include "recording/bestrunfile.h"
#include "stage_table.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace boardtest {

// The new series' first stage: no hazards, a winding path.
inline QString firstStage()
{
    return builtinStageName(Series::New, 0);
}

// Clears a course without hazards, loaded under `key` from `picture` with its
// legend: `step` route pixels a 10 ms move along the course's best route (3 is
// a hand's pace; a larger step is faster). The run the game kept.
inline BestRun playRun(const QString& key, const QImage& picture, const CourseLegend& legend, int step)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    f.game->loadCourse(key, picture);
    const QImage area = picture.copy(0, 0, CourseWidth, CourseHeight);
    const CourseCheck check = checkCourseArea(area, legend);
    const std::vector<QPoint>& route = check.best.route;
    if (route.empty())
        throw std::runtime_error("no route");
    WindowTimers timers(*f.game, f.clock);
    timers.press(route[0].x(), route[0].y());
    std::size_t at = 0;
    for (int step10ms = 1; step10ms < 40000 && f.game->parts().run.armed(); ++step10ms) {
        timers.runUntil(f.clock.t + 0.01);
        if (!f.game->parts().run.countingDown() && f.game->parts().run.armed() && at + 1 < route.size()) {
            at = std::min(at + std::size_t(step), route.size() - 1);
            timers.move(route[at].x(), route[at].y());
        }
    }
    f.settle();
    const std::optional<BestRun>& best = f.game->parts().store.best();
    if (!best)
        throw std::runtime_error("the run did not clear");
    return *best;
}

// The same on a built-in stage without hazards, as the game loads it.
inline BestRun playRun(const QString& stage, int step)
{
    const BuiltinCourse* course = builtinCourseNamed(stage);
    if (!course)
        throw std::runtime_error("no such stage");
    return playRun(stage, QImage(builtinCoursePath(*course)),
                   {course->start, course->goal, course->path, course->timeLimit}, step);
}

// The same run as played on another day: another file, the same track.
inline QByteArray fileOf(BestRun run, std::int64_t dayOffset = 0)
{
    run.dateMs = 1'700'000'000'000 + dayOffset * 86'400'000;
    return encodeBestRun(run);
}

// A forgery: the run's points moved onto the straight line from its first
// point to its last, with their times, so the track crosses the walls between
// (no world trickery: the world stays as recorded).
inline QByteArray throughTheWalls(BestRun run)
{
    auto& p = run.track.points;
    const TrackPoint first = p.front(), last = p.back();
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const double t = double(i) / double(p.size() - 1);
        p[i].x = std::int16_t(first.x + (last.x - first.x) * t);
        p[i].y = std::int16_t(first.y + (last.y - first.y) * t);
    }
    return fileOf(run, 1);
}

} // namespace boardtest
