#pragma once
// The course check: whether a course can be cleared, where it is narrowest,
// whether its time limit is fair, and the mistakes a course maker makes with
// the colours. It looks at the course area as the game shows it (the picture at
// the top left of a 480 x 360 area) with a legend, and knows nothing of moving
// hazards: a custom course has none. Tessura runs it on what it is about to
// save, the command-line checker on course files.
#include "course.h"
#include "mask.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// The reference pace: a steady pointer that moves six pixels (4-connected
// steps) a 50 ms tick, 120 pixels a second. The earliest clear of a course is
// its shortest route at this pace, timed from "Go!".
constexpr int ReferenceStepsPerTick = 6;
constexpr double TickSeconds = 0.05;

// The verdict on the time limit, by the share of it that the earliest clear
// takes: up to 70% (the bar the built-in courses are held to) is comfortable,
// up to the whole limit tight, beyond it (or no route at all) impossible.
constexpr double ComfortableShare = 0.70;

// A start or goal area must have room somewhere for a square this wide (5 x 5)
// to be pressed and held through the countdown, or hit, without slipping onto
// a wall.
constexpr double MinAreaWidth = 5.0;

// The legend numbers of the three roles, as in the course header.
enum CourseRole { StartRole = 0, GoalRole = 1, PathRole = 2 };

// The pixels of the area, within 480 x 360 and without the header pixels, whose
// colour is `colour` (none for NoColour).
Mask colourMask(const QImage& area, Colour colour);

struct CourseFault {
    enum Kind {
        NotAssigned,      // role: no colour has been given to it
        Absent,           // role: its colour appears nowhere in the picture
        SameColour,       // role and other: the two have one colour
        StartTouchesGoal, // a start pixel is next to a goal pixel (diagonals too)
        AreaTooSmall,     // role (start or goal): width is its widest place
    };
    Kind kind;
    int role = 0;
    int other = 0;
    double width = 0;
    QPoint at{-1, -1}; // where it shows, when it shows in one place

    bool operator==(const CourseFault& o) const { return kind == o.kind && role == o.role && other == o.other; }
};

// Impossible: no route, or not within the limit. NotACourse: the legend does
// not make the picture a course (two roles share a colour, or a role's colour
// is missing), so nothing about a route or a time is said.
enum class ClearVerdict { Comfortable, Tight, Impossible, NotACourse };

struct CourseCheck {
    CourseLegend legend;          // the colours and limit checked against
    int chosenLimit = 0;          // the limit the maker chose, when the header reads another
    bool reachable = false;       // a route leads from the start to the goal
    int route = -1;               // the shortest route in 4-connected steps, -1 none
    Passage best;                 // the best route and its narrowest passage
    Mask reach;                   // every pixel reachable from the start
    Gap gap;                      // when the goal is not reached: the thinnest wall between
                                  // what the start reaches and what reaches the goal
    int clearTicks = -1;          // earliest clear at the reference pace, ticks after "Go!"
    ClearVerdict verdict = ClearVerdict::Impossible;
    std::vector<CourseFault> faults;

    double clearSeconds() const { return clearTicks * TickSeconds; }
    // The share of the limit the earliest clear takes (1 = the whole limit).
    double clearShare() const { return clearSeconds() / legend.timeLimit; }
    bool clearable() const { return verdict == ClearVerdict::Comfortable || verdict == ClearVerdict::Tight; }
    bool isCourse() const { return verdict != ClearVerdict::NotACourse; }
    bool has(CourseFault::Kind kind) const;
};

// Checks the area against the legend. `assigned` says which roles have been
// given a colour (a course file has all three); the colour of a role that has
// not is still used for the route. An area smaller than 480 x 360 is a picture
// at the top left with wall around it.
CourseCheck checkCourseArea(const QImage& area, const CourseLegend& legend,
                            const std::array<bool, 3>& assigned = {true, true, true});

// The legend that the header of `area` carries when it is a real one: three
// different colours, each used in the area outside the header, and a limit of
// 5 to 135 seconds. Nothing for a picture whose corners only happen to decode.
std::optional<CourseLegend> realLegendOf(const QImage& area);

// Whether two legends are the same: colours and limit.
bool sameLegend(const CourseLegend& a, const CourseLegend& b);
// A legend as the course maker reads it: "開始色 (0, 0, 255)、ゴール色 (…)、
// 通路の色 (…)、制限時間 20 秒".
QString legendText(const CourseLegend& legend);

// The earliest clear of a route of `steps` at the reference pace, in ticks.
int earliestClearTicks(int steps);

// The report as the course maker reads it, in Japanese, one finding a line.
QString courseCheckReport(const CourseCheck& check);
// A width or length in pixels as the report writes it: "21 ピクセル", "25.9 ピクセル".
QString pixelsText(double width);
// The name of a role as Tessura's labels show it ("開始色", "ゴール色", "通路の色").
QString courseRoleName(int role);
