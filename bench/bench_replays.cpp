// Best runs: what recording adds to a pointer event, a run-clock tick and a
// hazard tick of a run, writing a minute of play to a file, reading the largest
// best-run file there can be, and the ghost's position for one frame.
#include "fakes.h"
#include "bestrunfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

// A run under way on a course that is path everywhere, so no move ends it; on
// the final stage, whose cannon re-seeds the random source at every tick.
struct RunningGame {
    GameFixture game;
    bool recording;
    explicit RunningGame(bool recording, const QString& stage = QStringLiteral("bench")) : recording(recording)
    {
        Game& f = *game.game;
        QImage picture(480, 360, QImage::Format_RGB32);
        picture.fill(qRgb(0, 200, 0));
        f.loadCourse(stage, picture);
        // A limit no benchmark reaches, however many ticks it takes.
        f.parts().run.setLegend({rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 200, 0), 1'000'000'000});
        f.surface().fillBox(0, 0, 20, 20, rgb(0, 0, 255));
        f.press(MouseButton::Left, 10, 10);
        game.clock.advance(3.1);
        f.tick(GameClock::Countdown); // "Go!"
        if (!recording)
            f.parts().run.recorder().end(RunEnd::Failure, game.clock.now(), 10, 10);
    }
    // A recording that has reached its caps records less: a fresh track before
    // then, outside the timing (the run goes on).
    void keepRecording(benchmark::State& state, long i)
    {
        if (!recording || i % 8000 != 0)
            return;
        state.PauseTiming();
        Game& f = *game.game;
        f.parts().run.recorder().press(game.clock.now(), f.parts().run.pointerX(), f.parts().run.pointerY(), game.clock.timeOfDay());
        state.ResumeTiming();
    }
};

// A hand's way over the course: 2 px a move, to and fro across it and slowly
// down and up, never a leap.
float handX(long i)
{
    return float(20 + std::abs(i * 2 % 880 - 440));
}
float handY(long i)
{
    return float(20 + std::abs(i / 220 % 200 - 100));
}

// One pointer move of a run (the colour test and everything else it does), with
// the recorder taking the position or not: the difference is what recording
// costs. A hand's move at 1000 events a second is a pixel or two; a leap across
// the window is the worst a move can cost (the track is judged pixel by pixel).
void moves(benchmark::State& state, bool recording, bool leaps)
{
    RunningGame g(recording);
    Game& f = *g.game.game;
    long i = 0;
    for (auto _ : state) {
        g.game.clock.advance(0.001); // 1000 events a second
        if (leaps)
            f.move(float(20 + (i * 7) % 440), float(20 + (i * 3) % 320));
        else
            f.move(handX(i), handY(i));
        g.keepRecording(state, ++i);
    }
    if (!f.parts().run.armed())
        state.SkipWithError("the run ended");
}
void BM_PointerMoveRecording(benchmark::State& state) { moves(state, true, false); }
void BM_PointerMoveNotRecording(benchmark::State& state) { moves(state, false, false); }
void BM_PointerLeapRecording(benchmark::State& state) { moves(state, true, true); }
void BM_PointerLeapNotRecording(benchmark::State& state) { moves(state, false, true); }
BENCHMARK(BM_PointerMoveRecording);
BENCHMARK(BM_PointerMoveNotRecording);
BENCHMARK(BM_PointerLeapRecording);
BENCHMARK(BM_PointerLeapNotRecording);

// One tick of the run's clock (the pixel under the pointer judged, the clock
// shown) after a hand's move, recorded or not.
void clockTicks(benchmark::State& state, bool recording)
{
    RunningGame g(recording);
    Game& f = *g.game.game;
    long i = 0;
    for (auto _ : state) {
        g.game.clock.advance(0.05);
        f.move(handX(i), handY(i));
        f.tick(GameClock::Run);
        g.keepRecording(state, ++i);
    }
    if (!f.parts().run.armed())
        state.SkipWithError("the run ended");
}
void BM_RunClockTickRecording(benchmark::State& state) { clockTicks(state, true); }
void BM_RunClockTickNotRecording(benchmark::State& state) { clockTicks(state, false); }
BENCHMARK(BM_RunClockTickRecording);
BENCHMARK(BM_RunClockTickNotRecording);

// One tick of the final stage's hazards (the cannon, re-seeded at every tick)
// during a run, with the tick and its seed recorded or not.
void hazardTicks(benchmark::State& state, bool recording)
{
    RunningGame g(recording, QStringLiteral("ファイナルステージ"));
    Game& f = *g.game.game;
    long i = 0;
    for (auto _ : state) {
        g.game.clock.advance(0.05);
        f.tick(GameClock::Hazards);
        g.keepRecording(state, ++i);
    }
    if (!f.parts().run.armed())
        state.SkipWithError("the run ended");
}
void BM_HazardTickRecording(benchmark::State& state) { hazardTicks(state, true); }
void BM_HazardTickNotRecording(benchmark::State& state) { hazardTicks(state, false); }
BENCHMARK(BM_HazardTickRecording);
BENCHMARK(BM_HazardTickNotRecording);

// A minute of play as a hazard stage records it at its densest (1000 moves a
// second leaping across the window, 20 clock and 20 hazard ticks a second):
// what writing it at the clear costs, and the file's size.
BestRun minuteOfPlay()
{
    TrackRecorder r;
    r.press(0, 30, 180, 3600);
    std::uint32_t seed = 1;
    for (long i = 1; i <= 60'000; ++i) {
        const double t = i / 1000.0;
        const float x = float(i % 2 ? 0 : 617), y = float((i * 7) % 360);
        r.point(t, x, y);
        if (i == 1000)
            r.mark(TrackRecorder::Moment::Yellow, t);
        if (i == 2000)
            r.mark(TrackRecorder::Moment::Green, t);
        if (i == 3000)
            r.mark(TrackRecorder::Moment::Go, t);
        if (i % 50 == 0)
            r.event(TrackEvent::Kind::ClockTick, t);
        if (i % 50 == 25)
            r.event(TrackEvent::Kind::HazardTick, t, seed = seed * 1664525u + 1013904223u, x, y);
    }
    r.end(RunEnd::Clear, 60.0, 400, 180);
    BestRun run;
    run.key = QStringLiteral("ファイナルステージ");
    run.courseSum = QByteArray(32, '\x5a');
    run.dateMs = 1'700'000'000'000;
    run.track = r.track();
    run.hundredths = (run.track.endMs - run.track.goMs) / 10;
    run.hazards.routine = HazardRoutine::Cannon;
    return run;
}

void BM_EncodeMinuteOfPlay(benchmark::State& state)
{
    const BestRun run = minuteOfPlay();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray b = encodeBestRun(run);
        bytes = b.size();
        benchmark::DoNotOptimize(b.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeMinuteOfPlay)->Unit(benchmark::kMicrosecond);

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
    f.parts().store.best() = largestRun();
    f.toggle(Toggle::Ghost);
    for (auto _ : state) {
        g.game.clock.advance(0.02); // 50 frames a second
        // As the game works it out for its view: the run's time in whole clock ticks.
        const double runMs = std::floor((g.game.clock.now() - f.parts().run.goTime()) * 20.0) * 50.0;
        benchmark::DoNotOptimize(f.parts().player.ghostMarker(BestRunPlayer::Ghost::Own, runMs));
    }
}
BENCHMARK(BM_GhostFrame);

} // namespace
