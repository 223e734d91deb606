#pragma once
// What a clear of a built-in stage does to the progress, after the clear's own
// messages: the story of a first clear (every clear of a final stage), the
// keyword, and the next stage of the series opened and its progress code
// stored. A custom course has none of it.
//
// What a clear earns is kept as the run reaches the goal (keep()): the next
// stage's level is in the file before the burst is drawn, so a game ended at
// any moment after the goal loses none of it. What the player sees of it (the
// story, the keyword, the menu item opened) follows the clear's messages as
// before (advance()).
#include "course.h"

class QString;
class Records;
class Steps;
struct GameStage;

class Progression {
public:
    Progression(Records& records, Steps& steps);

    // What a clear decided at the goal: whether it was the stage's first (the
    // story is told), which keyword is shown, which level it opened.
    struct Cleared {
        const GameStage* stage = nullptr; // none: a custom course
        bool first = false;
        bool rightButtonRun = false;
        Series series = Series::Old;
        int opens = 0; // the level stored; 0: none
    };
    // At the goal: the clear of `stage`, armed with the right button or not;
    // the level it opens is stored in the file now.
    Cleared keep(const QString& stage, bool rightButtonRun);
    // After the clear's messages: the story and keyword become steps, and the
    // level opened is shown after them.
    void advance(const Cleared& cleared);
    // Both at once.
    void advance(const QString& stage, bool rightButtonRun) { advance(keep(stage, rightButtonRun)); }

private:
    Records& records_;
    Steps& steps_;
};
