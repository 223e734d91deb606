#pragma once
// The course header: six pixels of a 480 x 360 course picture that carry the
// start, goal and path colours and the time limit, and the table of the eleven
// built-in courses. Shared by the game and Tessura.
#include "colour.h"

#include <QString>
#include <array>
#include <functional>

constexpr int CourseWidth = 480;
constexpr int CourseHeight = 360;

struct CourseLegend {
    Colour startColor = 0;
    Colour goalColor = 0;
    Colour pathColor = 0;
    int timeLimit = 5; // seconds, 5..135 in steps of 5
};

using PixelReader = std::function<Colour(int x, int y)>;
using PixelWriter = std::function<void(int x, int y, Colour c)>;

// Decode the header from the pixels shown in the course area. Never fails.
CourseLegend readCourseHeader(const PixelReader& pixel);

// Paint the six header pixels for limitStep 1..27 (limit = 5 x limitStep), in
// the order (0,0), (1,0), (2,0), (0,359), (479,359), (479,0).
void writeCourseHeader(const PixelWriter& paint, Colour start, Colour goal, Colour path, int limitStep);

enum class Series { Old, New };

struct BuiltinCourse {
    int resource;        // 11..15, 21..26
    Series series;
    int menuIndex;       // 0..4 old, 0..5 new
    const char* stageName; // UTF-8
    int bitsPerPixel;
    Colour start, goal, path;
    int timeLimit;
};

const std::array<BuiltinCourse, 11>& builtinCourses();
// Resource number of a menu item: 11 + i in the old series, 21 + i in the new.
int builtinResource(Series series, int menuIndex);
const BuiltinCourse* builtinCourse(Series series, int menuIndex);
// Stage name built as the menus do ("旧ステージ1"... "ファイナルステージ").
QString builtinStageName(Series series, int menuIndex);
// Qt resource path of a built-in course picture, ":/courses/NN.bmp".
QString builtinCoursePath(int resource);
