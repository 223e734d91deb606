// The course check of a whole 480 x 360 course, as Tessura runs it on Ctrl+K and
// before every save, and as the command-line checker runs it per file. Target:
// at most 200 ms a check; Tessura runs it on the user-interface thread, so it
// should stay well under 100 ms.
#include "coursecheck.h"
#include "paint_box.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

constexpr Colour Start = rgb(0, 0, 255);
constexpr Colour Goal = rgb(255, 255, 0);
constexpr Colour Path = rgb(200, 30, 30);
constexpr Colour Wall = rgb(90, 60, 30);

// A corridor `width` pixels wide that winds across the whole area, back and
// forth, from a start at the top left to a goal at the end: the longest
// route and the most pixels to search.
QImage windingCourse(int width)
{
    QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
    img.fill(toQRgb(Wall));
    const int pitch = width * 2;
    int y = 4, rows = 0;
    for (; y + width < CourseHeight - 4; y += pitch, ++rows) {
        paintBox(img, 20, y, 459, y + width - 1, Path);
        if (y + pitch + width < CourseHeight - 4) {
            const int x = rows % 2 == 0 ? 459 - width + 1 : 20;
            paintBox(img, x, y, x + width - 1, y + pitch + width - 1, Path);
        }
    }
    paintBox(img, 4, 4, 19, 4 + width - 1, Start);
    const int last = y - pitch;
    if (rows % 2 == 1)
        paintBox(img, 460, last, 475, last + width - 1, Goal);
    else
        paintBox(img, 4, last, 19, last + width - 1, Goal);
    return img;
}

// Nothing but path, with start and goal in opposite corners.
QImage openField()
{
    QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
    img.fill(toQRgb(Path));
    paintBox(img, 10, 10, 40, 40, Start);
    paintBox(img, 440, 320, 470, 350, Goal);
    return img;
}

void checkAndCount(benchmark::State& state, const QImage& course)
{
    const CourseLegend legend{Start, Goal, Path, 135};
    int route = 0;
    for (auto _ : state) {
        const CourseCheck c = checkCourseArea(course, legend);
        route = c.route;
        benchmark::DoNotOptimize(c.best.route.data());
    }
    state.counters["route_px"] = route;
}

void BM_CourseCheckWinding(benchmark::State& state)
{
    checkAndCount(state, windingCourse(int(state.range(0))));
}
BENCHMARK(BM_CourseCheckWinding)->Arg(3)->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_CourseCheckOpenField(benchmark::State& state)
{
    checkAndCount(state, openField());
}
BENCHMARK(BM_CourseCheckOpenField)->Unit(benchmark::kMillisecond);

} // namespace
