#pragma once
// What the game adds to each row of the built-in stage table (course/course.h):
// the hazard routine Timer2 runs on the stage, the line its clear dialog says,
// and the story and keywords of a clear. One row per stage, keyed by the
// course table's resource number; the stage's name lives only in that table.
#include "course.h"

#include <QString>
#include <vector>

class Form1;

struct StoryLine {
    const char* text; // UTF-8
    bool info = false; // shown with the information icon
};

struct GameStage {
    int resource; // the row of builtinCourses() this extends
    // The stage's hazard routine; null on a stage without hazards.
    void (Form1::*hazard)();
    // The same routine without the parts that follow the pointer or move at
    // random, for playing the hazards without a player (the course check).
    void (Form1::*fixedHazard)();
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
// The row of a resource number; null for any other number.
const GameStage* gameStageOf(int resource);
