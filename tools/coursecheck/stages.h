#pragma once
// What the course check knows about each built-in stage beyond the course table:
// which hazard tick runs on it, how many ticks its drawing takes to repeat, and
// the areas its hazards move in, each of which every route must cross.
#include "form1.h"

#include <QRect>
#include <QString>
#include <vector>

struct HazardArea {
    const char* name;
    QRect rect; // both corners included, as the hazards draw boxes
};

struct StageHazards {
    int resource = 0;
    // The tick the check runs: the stage's hazard routine without the parts
    // that follow the pointer or move at random. Null on a stage without hazards.
    void (Form1::*tick)() = nullptr;
    // Ticks in which each moving part of the hazard takes every place it ever
    // takes (the longest of the parts' cycles).
    int cycle = 0;
    std::vector<HazardArea> areas;
    // Colours the hazards draw their obstacles in; a wall of one of these
    // colours would pass for a hazard.
    std::vector<Colour> colours;
};

const StageHazards& stageHazards(int resource);
