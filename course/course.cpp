#include "course.h"

CourseLegend readCourseHeader(const PixelReader& pixel)
{
    CourseLegend l;
    l.pathColor = pixel(479, 0);
    l.goalColor = pixel(479, 359);
    l.startColor = pixel(0, 359);
    auto digit = [&](int x, int weight) {
        const Colour c = pixel(x, 0);
        if (c == l.pathColor)
            return 2 * weight;
        if (c == l.goalColor)
            return weight;
        return 0;
    };
    const int t = digit(0, 9) + digit(1, 3) + digit(2, 1);
    l.timeLimit = (t + 1) * 5;
    return l;
}

void writeCourseHeader(const PixelWriter& paint, Colour start, Colour goal, Colour path, int limitStep)
{
    const int c = limitStep - 1;
    const int d1 = c / 9, d2 = (c % 9) / 3, d3 = c % 3;
    auto colourOf = [&](int d) { return d == 0 ? start : d == 1 ? goal : path; };
    paint(0, 0, colourOf(d1));
    paint(1, 0, colourOf(d2));
    paint(2, 0, colourOf(d3));
    paint(0, 359, start);
    paint(479, 359, goal);
    paint(479, 0, path);
}

const std::array<BuiltinCourse, 11>& builtinCourses()
{
    static const std::array<BuiltinCourse, 11> table = {{
        {11, Series::Old, 0, "旧ステージ1", 8, rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 0, 0), 30},
        {12, Series::Old, 1, "旧ステージ2", 8, rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), 35},
        {13, Series::Old, 2, "旧ステージ3", 4, rgb(0, 0, 255), rgb(255, 255, 0), rgb(255, 0, 0), 45},
        {14, Series::Old, 3, "旧ステージ4", 8, rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 255, 255), 55},
        {15, Series::Old, 4, "旧ファイナルステージ", 8, rgb(0, 0, 255), rgb(223, 0, 255), rgb(0, 255, 0), 75},
        {21, Series::New, 0, "ステージ1", 8, rgb(0, 0, 0), rgb(0, 0, 255), rgb(255, 0, 0), 30},
        {22, Series::New, 1, "ステージ2", 8, rgb(255, 0, 255), rgb(255, 255, 255), rgb(0, 0, 255), 35},
        {23, Series::New, 2, "ステージ3", 4, rgb(0, 0, 255), rgb(255, 0, 0), rgb(255, 255, 0), 45},
        {24, Series::New, 3, "ステージ4", 8, rgb(0, 0, 79), rgb(255, 255, 255), rgb(0, 0, 255), 75},
        {25, Series::New, 4, "ステージ5", 8, rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 0, 0), 100},
        {26, Series::New, 5, "ファイナルステージ", 8, rgb(255, 0, 0), rgb(0, 248, 255), rgb(0, 248, 0), 130},
    }};
    return table;
}

int builtinResource(Series series, int menuIndex)
{
    return (series == Series::Old ? 11 : 21) + menuIndex;
}

const BuiltinCourse* builtinCourse(Series series, int menuIndex)
{
    const int res = builtinResource(series, menuIndex);
    for (const auto& c : builtinCourses())
        if (c.resource == res)
            return &c;
    return nullptr;
}

QString builtinStageName(Series series, int menuIndex)
{
    if (series == Series::Old)
        return menuIndex == 4 ? QStringLiteral("旧ファイナルステージ")
                              : QStringLiteral("旧ステージ") + QString::number(menuIndex + 1);
    return menuIndex == 5 ? QStringLiteral("ファイナルステージ")
                          : QStringLiteral("ステージ") + QString::number(menuIndex + 1);
}

QString builtinCoursePath(int resource)
{
    return QStringLiteral(":/courses/%1.bmp").arg(resource);
}
