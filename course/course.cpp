/*
 * Decodes and encodes the course header and holds the built-in stage table. The time limit is
 * stored as three base-3 digits in three header pixels, with each digit shown as a legend colour.
 * readCourseHeader and writeCourseHeader must agree on that mapping (0 start, 1 goal, 2 path) and
 * on the pixel order. Every lookup scans the one static table and returns pointers into it.
 */
#include "course.h"

#include <tuple>
#include <type_traits>

CourseLegend readCourseHeader(const PixelReader& pixel)
{
    CourseLegend l;
    l.pathColor = pixel(HeaderPathPixel.x, HeaderPathPixel.y);
    l.goalColor = pixel(HeaderGoalPixel.x, HeaderGoalPixel.y);
    l.startColor = pixel(HeaderStartPixel.x, HeaderStartPixel.y);
    // Each digit is compared with the path colour first, the goal colour second;
    // any other colour counts as 0.
    int t = 0;
    // Base-3 digits, most significant first. Path, start and goal digits read 2, 0 and 1, so t =
    // 2·9 + 0·3 + 1 = 19 and the limit is 100 seconds. t stays in 0..26, which keeps the limit in
    // 5..135.
    for (const HeaderPixel& p : HeaderDigitPixels) {
        const Colour c = pixel(p.x, p.y);
        // Path is tested before goal, so when those two share a colour a goal-coloured digit reads
        // as 2, and the limit read differs from the one written.
        t = 3 * t + (c == l.pathColor ? 2 : c == l.goalColor ? 1 : 0);
    }
    l.timeLimit = (t + 1) * 5;
    return l;
}

void writeCourseHeader(const PixelWriter& paint, Colour start, Colour goal, Colour path, int limitStep)
{
    // The reader's digits in reverse: limitStep 20 gives c = 19, digits 2, 0, 1, painted path,
    // start, goal.
    const int c = limitStep - 1;
    const int d1 = c / 9, d2 = (c % 9) / 3, d3 = c % 3;
    auto colourOf = [&](int d) { return d == 0 ? start : d == 1 ? goal : path; };
    const int digits[3] = {d1, d2, d3};
    for (int i = 0; i < 3; ++i)
        paint(HeaderDigitPixels[i].x, HeaderDigitPixels[i].y, colourOf(digits[i]));
    paint(HeaderStartPixel.x, HeaderStartPixel.y, start);
    paint(HeaderGoalPixel.x, HeaderGoalPixel.y, goal);
    paint(HeaderPathPixel.x, HeaderPathPixel.y, path);
}

const std::array<BuiltinCourse, 11>& builtinCourses()
{
    // Built on the first call and kept for the run, so the pointers the lookups return stay valid.
    static const std::array<BuiltinCourse, 11> table = {{
        {11, Series::Old, 0, "旧ステージ1", "old-stage-1.bmp", 8, rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 0, 0), 30},
        {12, Series::Old, 1, "旧ステージ2", "old-stage-2.bmp", 8, rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), 35},
        {13, Series::Old, 2, "旧ステージ3", "old-stage-3.bmp", 4, rgb(0, 0, 255), rgb(255, 255, 0), rgb(255, 0, 0), 45},
        {14, Series::Old, 3, "旧ステージ4", "old-stage-4.bmp", 8, rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 255, 255), 55},
        {15, Series::Old, 4, "旧ファイナルステージ", "old-final-stage.bmp", 8, rgb(0, 0, 255), rgb(223, 0, 255),
         rgb(0, 255, 0), 75},
        {21, Series::New, 0, "ステージ1", "new-stage-1.bmp", 8, rgb(0, 0, 0), rgb(0, 0, 255), rgb(255, 0, 0), 30},
        {22, Series::New, 1, "ステージ2", "new-stage-2.bmp", 8, rgb(255, 0, 255), rgb(255, 255, 255), rgb(0, 0, 255), 35},
        {23, Series::New, 2, "ステージ3", "new-stage-3.bmp", 4, rgb(0, 0, 255), rgb(255, 0, 0), rgb(255, 255, 0), 45},
        {24, Series::New, 3, "ステージ4", "new-stage-4.bmp", 8, rgb(0, 0, 79), rgb(255, 255, 255), rgb(0, 0, 255), 75},
        {25, Series::New, 4, "ステージ5", "new-stage-5.bmp", 8, rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 0, 0),
         100},
        {26, Series::New, 5, "ファイナルステージ", "new-final-stage.bmp", 8, rgb(255, 0, 0), rgb(0, 248, 255),
         rgb(0, 248, 0), 130},
    }};
    return table;
}

// Returns a pointer into the static table, or null when no row matches.
const BuiltinCourse* builtinCourse(Series series, int menuIndex)
{
    for (const auto& c : builtinCourses())
        if (c.series == series && c.menuIndex == menuIndex)
            return &c;
    return nullptr;
}

const BuiltinCourse* builtinCourseNumbered(int number)
{
    for (const auto& c : builtinCourses())
        if (c.number == number)
            return &c;
    return nullptr;
}

const BuiltinCourse* builtinCourseNamed(const QString& stageName)
{
    // The names as QStrings once, so that the game's 50 ms hazard tick compares
    // without converting.
    static const auto names = [] {
        // Sized from the table's own array type, so it follows the row count; entry i holds the
        // name of row i.
        std::array<QString, std::tuple_size_v<std::decay_t<decltype(builtinCourses())>>> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = QString::fromUtf8(builtinCourses()[i].stageName);
        return n;
    }();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (stageName == names[i])
            return &builtinCourses()[i];
    return nullptr;
}

bool isFinalStage(const BuiltinCourse& course)
{
    // A row is final when no row of its series has a higher menu index: index 4 for the old
    // series, 5 for the new.
    for (const auto& c : builtinCourses())
        if (c.series == course.series && c.menuIndex > course.menuIndex)
            return false;
    return true;
}

QString builtinStageName(Series series, int menuIndex)
{
    const BuiltinCourse* c = builtinCourse(series, menuIndex);
    return c ? QString::fromUtf8(c->stageName) : QString();
}

QString builtinCoursePath(const BuiltinCourse& course)
{
    // Joins the resource prefix and the picture name, which is read as Latin-1.
    return QStringLiteral(":/courses/") + QLatin1String(course.picture);
}
