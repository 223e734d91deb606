// Costs of the platform calls the game makes on every pointer move and tick:
// reading a colour, drawing and restoring hazard boxes, decoding a course header,
// and a best-time read and write in a settings file of 100 keys.
#include "course.h"
#include "profile.h"
#include "surface.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QImage coursePicture()
{
    QImage img(CourseWidth, CourseHeight, QImage::Format_RGB32);
    for (int y = 0; y < CourseHeight; ++y)
        for (int x = 0; x < CourseWidth; ++x)
            img.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    return img;
}

void BM_ColourAt(benchmark::State& state)
{
    Surface s(618, 360);
    s.setPicture(coursePicture());
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.colourAt(x, 123.4));
        x = x >= 479 ? 0 : x + 1.3;
    }
}
BENCHMARK(BM_ColourAt);

void BM_FillBox14(benchmark::State& state)
{
    Surface s(618, 360);
    int x = 0;
    for (auto _ : state) {
        s.fillBoxBy(x, 100, 13, 13, Red);
        x = x >= 460 ? 0 : x + 3;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillBox14);

void BM_Restore34(benchmark::State& state)
{
    Surface s(618, 360);
    s.setPicture(coursePicture());
    int x = 0;
    for (auto _ : state) {
        s.restore(x, 200, 34, 34);
        x = x >= 440 ? 0 : x + 3;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Restore34);

void BM_ReadCourseHeader(benchmark::State& state)
{
    Surface s(618, 360);
    s.setPicture(coursePicture());
    writeCourseHeader([&s](int x, int y, Colour c) { s.pset(x, y, c); }, rgb(0, 0, 255), rgb(255, 255, 0),
                      rgb(0, 0, 0), 6);
    const PixelReader reader = [&s](int x, int y) { return s.colourAt(x, y); };
    for (auto _ : state)
        benchmark::DoNotOptimize(readCourseHeader(reader));
}
BENCHMARK(BM_ReadCourseHeader);

// A settings file with the Settei keys and 100 best times, half of them custom
// course paths stored escaped.
QString settingsFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    Profile profile;
    for (const char* key : {"Cleared", "NSCleared", "Cursor", "Sound", "Circle", "CountSpeed"})
        profile.writeString(QStringLiteral("Settei"), QString::fromLatin1(key), QStringLiteral("1"), path);
    for (int i = 0; i < 100; ++i) {
        const QString key = i % 2 ? QStringLiteral("ステージ%1").arg(i)
                                  : QStringLiteral("/home/player/courses/course=%1.bmp").arg(i);
        profile.writeString(QStringLiteral("HighScore"), key, QString::number(1000 + i), path);
    }
    return path;
}

const QString LastPathKey = QStringLiteral("/home/player/courses/course=98.bmp");

// One best-time read, as a stage load does.
void BM_ProfileRead100(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir);
    Profile profile;
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.readInt(QStringLiteral("HighScore"), LastPathKey, 0, path));
}
BENCHMARK(BM_ProfileRead100)->Unit(benchmark::kMicrosecond);

// One best-time read and one write, as a new best time does; the write replaces
// the file atomically, flushed to disk.
void BM_ProfileReadWrite100(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir);
    Profile profile;
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile.readInt(QStringLiteral("HighScore"), LastPathKey, 0, path));
        profile.writeString(QStringLiteral("HighScore"), LastPathKey, QString::number(2000 + (value++ & 255)), path);
    }
    state.counters["file bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_ProfileReadWrite100)->Unit(benchmark::kMicrosecond);

} // namespace
