#pragma once
// The course header: six pixels of a 480 x 360 course picture that carry the
// start, goal and path colours and the time limit, and the table of the eleven
// built-in stages (one row each: number, series, name, picture, bits, colours,
// limit).
// Shared by the game, Tessura and the course check.
#include "colour.h"

#include <QString>
#include <array>
#include <functional>

// The game's area: the course on the left, the side panel on the right.
constexpr int GameAreaWidth = 618;
constexpr int GameAreaHeight = 360;
constexpr int CourseWidth = 480;
constexpr int CourseHeight = 360;

struct CourseLegend {
    Colour startColor = 0;
    Colour goalColor = 0;
    Colour pathColor = 0;
    int timeLimit = 5; // seconds, 5..135 in steps of 5
};

// One of the six header pixels.
struct HeaderPixel {
    int x, y;
};

// The three time-limit digits, most significant first, then the corners that
// carry the start, goal and path colours: the order writeCourseHeader paints them.
constexpr std::array<HeaderPixel, 3> HeaderDigitPixels = {{{0, 0}, {1, 0}, {2, 0}}};
constexpr HeaderPixel HeaderStartPixel = {0, CourseHeight - 1};
constexpr HeaderPixel HeaderGoalPixel = {CourseWidth - 1, CourseHeight - 1};
constexpr HeaderPixel HeaderPathPixel = {CourseWidth - 1, 0};
constexpr std::array<HeaderPixel, 6> HeaderPixels = {
    {HeaderDigitPixels[0], HeaderDigitPixels[1], HeaderDigitPixels[2], HeaderStartPixel, HeaderGoalPixel,
     HeaderPathPixel}};

// Whether (x, y) is one of the six header pixels. They carry legend colours but
// are no part of the course: a run and the course check treat them as wall.
constexpr bool isCourseHeaderPixel(int x, int y)
{
    for (const HeaderPixel& p : HeaderPixels)
        if (p.x == x && p.y == y)
            return true;
    return false;
}

using PixelReader = std::function<Colour(int x, int y)>;
using PixelWriter = std::function<void(int x, int y, Colour c)>;

// Decode the header from the pixels shown in the course area. Never fails.
CourseLegend readCourseHeader(const PixelReader& pixel);

// Paint the six header pixels for limitStep 1..27 (limit = 5 x limitStep), in
// the order of HeaderPixels.
void writeCourseHeader(const PixelWriter& paint, Colour start, Colour goal, Colour path, int limitStep);

enum class Series { Old, New };

// One built-in stage. The game adds what only it needs (hazard, clear line,
// story) in a table of its own keyed by the series and the menu index.
struct BuiltinCourse {
    int number;          // 11..15 old series, 21..26 new: how the course check names it
    Series series;
    int menuIndex;       // 0..4 old, 0..5 new
    const char* stageName; // UTF-8; the window's caption and the best-time key
    const char* picture; // its course picture among the built-in courses ("new-stage-1.bmp")
    int bitsPerPixel;
    Colour start, goal, path;
    int timeLimit;
};

// The table, in menu order: the old series, then the new one.
const std::array<BuiltinCourse, 11>& builtinCourses();
// The row whose stage name is exactly `stageName`; null for any other text
// (a custom course's path, no stage at all).
const BuiltinCourse* builtinCourseNamed(const QString& stageName);
// The row the course check numbers so; null for any other number.
const BuiltinCourse* builtinCourseNumbered(int number);
// Whether the stage is its series' final stage (the last row of the series).
bool isFinalStage(const BuiltinCourse& course);
// The row of a menu item; null for an item that does not exist.
const BuiltinCourse* builtinCourse(Series series, int menuIndex);
// The stage name of a menu item; empty for an item that does not exist.
QString builtinStageName(Series series, int menuIndex);
// Qt resource path of a built-in course picture, ":/courses/new-stage-1.bmp".
QString builtinCoursePath(const BuiltinCourse& course);
