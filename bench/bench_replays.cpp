// Best runs: what recording adds to a pointer event of a run, reading the
// largest best-run file there can be, and the ghost's position for one frame.
#include "fakes.h"
#include "replays/bestrunfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A run under way on a course that is path everywhere, so no move ends it.
struct RunningGame {
    GameFixture game;
    explicit RunningGame(bool recording)
    {
        Game& f = *game.game;
        QImage picture(480, 360, QImage::Format_RGB32);
        picture.fill(qRgb(0, 200, 0));
        f.loadCourse(QStringLiteral("bench"), picture);
        f.run().setLegend({rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 200, 0), 135});
        f.surface().fillBox(0, 0, 20, 20, rgb(0, 0, 255));
        f.press(MouseButton::Left, 10, 10);
        game.clock.advance(3.1);
        f.pollCountdown(); // "Go!"
        if (!recording)
            f.run().recorder().end(RunEnd::Failure, game.clock.now(), 10, 10);
    }
};

// One pointer move of a run (the colour test and everything else it does), with
// the recorder taking the position or not: the difference is what recording costs.
void moves(benchmark::State& state, bool recording)
{
    RunningGame g(recording);
    Game& f = *g.game.game;
    int i = 0;
    for (auto _ : state) {
        g.game.clock.advance(0.001); // 1000 events a second
        f.move(float(20 + (i * 7) % 440), float(20 + (i * 3) % 320));
        ++i;
    }
    if (!f.run().armed())
        state.SkipWithError("the run ended");
}
void BM_PointerMoveRecording(benchmark::State& state) { moves(state, true); }
void BM_PointerMoveNotRecording(benchmark::State& state) { moves(state, false); }
BENCHMARK(BM_PointerMoveRecording);
BENCHMARK(BM_PointerMoveNotRecording);

// The largest best run: every point the cap allows, the longest key.
BestRun largestRun()
{
    BestRun run;
    run.key = QString(1365, QChar(u'長')) + QStringLiteral("x"); // 4096 bytes of UTF-8
    run.courseSum = QByteArray(32, '\x5a');
    run.dateMs = 1'700'000'000'000;
    Track& t = run.track;
    for (std::uint32_t i = 0; i < bestrunfile::MaxPoints; ++i)
        t.points.push_back({i * 10, std::int16_t((i * 7) % 618), std::int16_t((i * 3) % 360)});
    t.yellowMs = 1000;
    t.greenMs = 2000;
    t.goMs = 3000;
    t.endMs = t.points.back().ms;
    t.end = RunEnd::Clear;
    t.endX = t.points.back().x;
    t.endY = t.points.back().y;
    run.hundredths = (t.endMs - t.goMs) / 10;
    return run;
}

void BM_ReadLargestBestRunFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("largest.vxr"));
    if (!writeBestRunFile(path, largestRun(), nullptr)) {
        state.SkipWithError("cannot write the file");
        return;
    }
    state.counters["bytes"] = double(QFile(path).size());
    for (auto _ : state) {
        auto run = readBestRunFile(path, nullptr);
        if (!run)
            state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(run);
    }
}
BENCHMARK(BM_ReadLargestBestRunFile)->Unit(benchmark::kMillisecond);

// Where the ghost is, for one frame of the window, on the largest track.
void BM_GhostFrame(benchmark::State& state)
{
    RunningGame g(true);
    Game& f = *g.game.game;
    f.bestRuns().best() = largestRun();
    f.toggleGhost();
    for (auto _ : state) {
        g.game.clock.advance(0.02); // 50 frames a second
        benchmark::DoNotOptimize(f.ghostMarker());
    }
}
BENCHMARK(BM_GhostFrame);

} // namespace
