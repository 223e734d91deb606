// Judging the pointer's track: one segment of about 600 px tested pixel by
// pixel on a course that is path everywhere (so the walk never stops early),
// alone and through the move handler as a pointer event reaches it.
#include "fakes.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr Colour PathColour = rgb(0, 200, 0);

struct TrackBench {
    GameFixtureOf<LcgRandom> game;
    TrackBench()
    {
        QImage picture(480, 360, QImage::Format_RGB32);
        picture.fill(toQRgb(PathColour));
        Game& f = *game.game;
        f.surface().setPicture(picture);
        f.surface().setBackground(PathColour); // the side panel too: 618 px of path
        // The header pixels count as wall; paint them over nothing of interest.
        f.parts().run.setLegend({rgb(0, 0, 250), rgb(250, 250, 0), PathColour, 135});
    }
};

// Segments of about 600 px: level, shallow, and one at 37 degrees that crosses
// a pixel corner often.
const struct {
    float x0, y0, x1, y1;
} segments[] = {
    {5, 100, 605, 100},
    {5, 50, 597, 148},
    {2, 1, 482, 359},
};

void BM_JudgeTrack(benchmark::State& state)
{
    TrackBench b;
    const auto& s = segments[state.range(0)];
    const Game& f = *b.game.game;
    for (auto _ : state) {
        const auto r = f.parts().run.judgeTrack(s.x0, s.y0, s.x1, s.y1, Run::TrackRule::Move);
        benchmark::DoNotOptimize(r);
        if (r.outcome != Run::TrackOutcome::Safe)
            state.SkipWithError("the walk stopped early");
    }
    state.counters["length_px"] = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
}
BENCHMARK(BM_JudgeTrack)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The move handler during a run, going back and forth along one segment.
void BM_MoveHandler600(benchmark::State& state)
{
    TrackBench b;
    Game& f = *b.game.game;
    const auto& s = segments[1];
    f.surface().fillBox(0, 40, 10, 60, f.parts().run.legend().start);
    f.press(MouseButton::Left, s.x0, s.y0);
    b.game.clock.advance(5);
    f.tick(GameClock::Countdown);
    bool there = false;
    for (auto _ : state) {
        there = !there;
        f.move(there ? s.x1 : s.x0, there ? s.y1 : s.y0);
    }
    if (!f.parts().run.armed())
        state.SkipWithError("the run ended");
}
BENCHMARK(BM_MoveHandler600)->Unit(benchmark::kMicrosecond);

} // namespace
