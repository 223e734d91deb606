#pragma once
// The side panel's signs of a run (or of a replay showing one): the clock, the
// three lamps of the countdown and "Go!". The run and the replay set them; the
// window shows them.
#include "sounds.h"

#include <QString>
#include <functional>

enum class Lamp { Red = 0, Yellow = 1, Green = 2 };

struct RunSigns {
    QString clockText;
    bool clockShown = false;
    bool lampShown = false;
    Lamp lamp = Lamp::Red;
    bool goShown = false;
    bool clockRunning = false; // the run's 50 ms clock ticks
    bool operator==(const RunSigns&) const = default;

    // A countdown lamp lights with its sound; the clock shows 0 from the red one on.
    void lightLamp(Lamp which, const std::function<void(Sound)>& play)
    {
        lampShown = true;
        play(Sound::Lamp);
        lamp = which;
        if (which != Lamp::Green)
            clockText = QStringLiteral("0");
    }
    // The lamps go out with the "Go!" sound; the sign shows only for a run
    // (or a replay) still under way.
    void go(const std::function<void(Sound)>& play, bool showSign)
    {
        lampShown = false;
        lamp = Lamp::Red;
        play(Sound::Go);
        if (showSign)
            goShown = true;
    }
    // Everything of a run taken off the panel, its clock stopped.
    void clearRun()
    {
        clockRunning = false;
        clockText.clear();
        goShown = false;
        lampShown = false;
    }
};
