#pragma once
// What the course check knows about each built-in stage beyond the course table
// and the game's stage table (whose hazards it plays through hazard_play.h):
// how many ticks the hazards' drawing takes to repeat, and the areas they move
// in, each of which every route must cross.
#include "colour.h"

#include <QRect>
#include <QString>
#include <vector>

struct HazardArea {
    const char* name;
    QRect rect; // both corners included, as the hazards draw boxes
};

struct StageHazards {
    int number = 0; // the course table's number
    // Ticks in which each moving part of the hazard takes every place it ever
    // takes (the longest of the parts' cycles).
    int cycle = 0;
    std::vector<HazardArea> areas;
    // Colours the hazards draw their obstacles in; a wall of one of these
    // colours would pass for a hazard.
    std::vector<Colour> colours;
};

const StageHazards& stageHazards(int number);
