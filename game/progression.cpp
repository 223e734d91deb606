#include "progression.h"

#include "records.h"
#include "stage_table.h"
#include "steps.h"

Progression::Progression(Records& records, Steps& steps) : records_(records), steps_(steps) {}

Progression::Cleared Progression::keep(const QString& stageName, bool rightButtonRun)
{
    Cleared cleared;
    cleared.stage = gameStage(stageName);
    cleared.rightButtonRun = rightButtonRun;
    if (!cleared.stage)
        return cleared; // a custom course: no story, no keyword
    const BuiltinCourse& course = cleared.stage->course();
    if (isFinalStage(course)) {
        cleared.first = true; // every clear of a final stage tells its story
        return cleared;
    }
    // Another copy of the game may have gone further meanwhile.
    records_.takeOverStoredProgress();
    // Stage i of a series (menu index i) is cleared for the first time when the
    // series' level is i; that clear raises the level to i + 1 and opens item i + 1.
    cleared.first = records_.level(course.series) == course.menuIndex;
    if (cleared.first) {
        cleared.series = course.series;
        cleared.opens = course.menuIndex + 1;
        // Never lowers what the file holds.
        records_.keepLevel(cleared.series, cleared.opens);
    }
    return cleared;
}

void Progression::advance(const Cleared& cleared)
{
    const GameStage* stage = cleared.stage;
    if (!stage)
        return;
    if (cleared.first)
        for (const StoryLine& line : stage->story)
            steps_.show(message(QString::fromUtf8(line.text), line.info ? MsgIcon::Information : MsgIcon::None));
    steps_.show(message(QString::fromUtf8(cleared.rightButtonRun ? stage->keywordRight : stage->keywordLeft)));
    if (cleared.opens > 0)
        steps_.then([this, series = cleared.series, level = cleared.opens] { records_.storeLevel(series, level); });
}
