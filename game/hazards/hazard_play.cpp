/*
 * Looks up a built-in stage by its resource number and calls its fixedHazard member on a Form1.
 */
#include "hazard_play.h"
#include "form1.h"
#include "stage_table.h"

namespace hazardPlay {

bool hasHazards(int resource)
{
    const GameStage* stage = gameStageOf(resource);
    // An unknown resource counts as having no hazards.
    return stage && stage->fixedHazard;
}

void fixedTick(Form1& form, int resource)
{
    const GameStage* stage = gameStageOf(resource);
    if (stage && stage->fixedHazard)
        (form.*stage->fixedHazard)();
}

} // namespace hazardPlay
