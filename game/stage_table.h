#pragma once
// What the game adds to each row of the built-in stage table (course/course.h):
// the hazard routine the hazard clock runs on the stage, the line its clear dialog says,
// and the story and keywords of a clear. One row per stage, keyed by its series
// and menu index; the stage's name and picture live only in the course table.
#include "course.h"
#include "hazards.h"

#include <QString>
#include <vector>

struct StoryLine {
    const char* text; // UTF-8
    bool info = false; // shown with the information icon
};

struct GameStage {
    // The row of builtinCourses() this extends.
    Series series;
    int menuIndex;
    // The stage's moving hazards; None on a stage without any.
    HazardRoutine hazard;
    const char* clearLine;
    // Shown on the first clear of an unlocking stage, and on every clear of a
    // final stage.
    std::vector<StoryLine> story;
    // The keyword of a run made with the right button, and with the left.
    const char* keywordRight;
    const char* keywordLeft;

    const BuiltinCourse& course() const;
};

// Every row, in the course table's order.
const std::vector<GameStage>& gameStages();
// The row of a stage name; null for a custom course or no stage.
const GameStage* gameStage(const QString& stageName);
// The row that extends a row of the course table.
const GameStage* gameStageOf(const BuiltinCourse& course);
// The line the stage-clear dialog says for a stage (a custom course's too).
QString clearDialogLine(const QString& stageName);
