#include "progression.h"

#include "records.h"
#include "stage_table.h"
#include "steps.h"

Progression::Progression(Records& records, Steps& steps) : records_(records), steps_(steps) {}

void Progression::advance(const QString& stageName, bool rightButtonRun)
{
    const GameStage* stage = gameStage(stageName);
    if (!stage)
        return; // a custom course: no story, no keyword

    const auto tellStory = [&] {
        for (const StoryLine& line : stage->story)
            steps_.show(message(QString::fromUtf8(line.text), line.info ? MsgIcon::Information : MsgIcon::None));
    };
    const auto showKeyword = [&] {
        steps_.show(message(QString::fromUtf8(rightButtonRun ? stage->keywordRight : stage->keywordLeft)));
    };

    const BuiltinCourse& course = stage->course();
    if (isFinalStage(course)) {
        tellStory();
        showKeyword();
        return;
    }

    // Another copy of the game may have gone further meanwhile.
    records_.takeOverStoredProgress();
    // Stage i of a series (menu index i) is cleared for the first time when the
    // series' level is i; that clear raises the level to i + 1 and opens item i + 1.
    const bool first = records_.level(course.series) == course.menuIndex;
    if (first)
        tellStory();
    showKeyword();
    if (first) {
        const Series series = course.series;
        const int next = course.menuIndex + 1;
        // Never lowers what the file holds.
        steps_.then([this, series, next] { records_.storeLevel(series, next); });
    }
}
