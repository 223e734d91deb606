// One hazard tick each, as the hazard clock runs it every 50 ms, followed by what the
// window does with it: take the dirty rectangle and copy that part of the
// surface into the window's image.
#include "fakes.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

struct HazardBench {
    GameFixtureOf<LcgRandom> game;
    QImage window{GameAreaWidth, GameAreaHeight, QImage::Format_RGB32};

    explicit HazardBench(const QString& stage)
    {
        // A course with some structure, so restores copy real pixels.
        QImage picture(480, 360, QImage::Format_RGB32);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 480; ++x)
                picture.setPixel(x, y, ((x / 16 + y / 16) % 2) ? qRgb(90, 90, 160) : qRgb(0, 200, 0));
        Game& f = *game.game;
        f.loadCourse(stage, picture);
        RunLegend legend = f.parts().run.legend();
        legend.path = rgb(0, 200, 0);
        f.parts().run.setLegend(legend);
        window.fill(Qt::black);
        f.surface().takeDirty();
    }

    // One tick, then the repaint of what changed.
    void tick()
    {
        game.game->tick(GameClock::Hazards);
        const QRect dirty = game.game->surface().takeDirty();
        if (!dirty.isEmpty()) {
            QPainter p(&window);
            p.drawImage(dirty, game.game->surface().image(), dirty);
        }
        game.clock.advance(0.05);
    }
};

void run(benchmark::State& state, const QString& stage, float cursorX, float cursorY, bool circlePointer)
{
    HazardBench b(stage);
    Game& f = *b.game.game;
    f.parts().run.setPointer(cursorX, cursorY);
    long n = 0;
    for (auto _ : state) {
        if (circlePointer) { // the pointer goes round, so the tracker and cannon keep moving
            f.parts().run.setPointer(float(240 + 200 * std::cos(n * 0.01)), float(180 + 150 * std::sin(n * 0.013)));
        }
        b.tick();
        ++n;
    }
    benchmark::DoNotOptimize(b.window.constBits());
}

void BM_NoHazard(benchmark::State& s) { run(s, QStringLiteral("ステージ1"), 300, 200, false); }
void BM_ShutterWhole(benchmark::State& s) { run(s, QStringLiteral("ステージ3"), 20, 200, false); }
void BM_ShutterStrips(benchmark::State& s) { run(s, QStringLiteral("ステージ3"), 300, 200, false); }
void BM_SlidingBlocks(benchmark::State& s) { run(s, QStringLiteral("旧ステージ4"), 300, 200, false); }
void BM_PistonWave(benchmark::State& s) { run(s, QStringLiteral("ステージ4"), 300, 200, false); }
void BM_CombAndSquares(benchmark::State& s) { run(s, QStringLiteral("ステージ5"), 300, 200, false); }
void BM_Tracker(benchmark::State& s) { run(s, QStringLiteral("旧ファイナルステージ"), 0, 0, true); }
void BM_Cannon(benchmark::State& s) { run(s, QStringLiteral("ファイナルステージ"), 0, 0, true); }

} // namespace

BENCHMARK(BM_NoHazard);
BENCHMARK(BM_ShutterWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShutterStrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlidingBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PistonWave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombAndSquares)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tracker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cannon)->Unit(benchmark::kMicrosecond);
