#pragma once
// The course check of one built-in course: its file against the course table,
// the static route from the start area to the goal area, and a play of the
// stage with its hazards running tick by tick that finds the earliest clear.
#include "course.h"
#include "coursecheck.h"

#include <QImage>
#include <QStringList>
#include <vector>

struct CrossingResult {
    QString area;
    bool crossed = false; // with the area turned to wall no route is left
};

struct CourseReport {
    int number = 0; // the course table's number
    QString stageName;
    int timeLimit = 0;
    bool hasHazards = false;
    QStringList problems;          // empty when the course passes
    int route = -1;                // shortest route in 4-connected steps, -1 none
    double narrowest = 0;          // narrowest passage on the best route, pixels
    int clearTick = -1;            // ticks after "Go!" to the earliest clear, -1 none
    std::vector<CrossingResult> crossings;
    double clearSeconds() const { return clearTick * 0.05; }
    double clearPercent() const { return 100.0 * clearSeconds() / timeLimit; }
};

struct CheckOptions {
    bool play = true;              // run the play with hazards
    // When set, the first tick after "Go!" at which each pixel became reachable
    // (-1 never) is stored here, row by row.
    std::vector<int>* reachTicks = nullptr;
    int pressAfter = 0;            // hazard ticks between the stage load and the press
};

// Thresholds the courses are held to.
constexpr double MinPassage = 6.0;     // stages without hazards
constexpr int MinRoute = 600;          // every stage
constexpr double MaxClearShare = ComfortableShare; // earliest clear within 70% of the limit
constexpr int CountdownTicks = 60;     // 3 s at the normal count speed
constexpr int StepsPerTick = ReferenceStepsPerTick; // pointer speed the play assumes

CourseReport checkCourse(const BuiltinCourse& course, const CheckOptions& options = {});

// The course as the window shows it after `ticks` hazard ticks from a fresh load.
QImage shownCourse(const BuiltinCourse& course, int ticks);
