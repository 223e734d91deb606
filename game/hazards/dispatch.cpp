#include "form1.h"
#include "stage_table.h"

// Timer2, every 50 ms: the hazard routine of the loaded stage, if it has one.
// Stage names compare as exact texts; a hazard-free stage, a custom course (its
// name is a file path) or no stage at all draws nothing.
void Form1::animateHazards()
{
    const GameStage* stage = gameStage(stageName);
    if (stage && stage->hazard)
        (this->*stage->hazard)();
}
