#include "verifier.h"

#include "clock.h"
#include "course.h"
#include "random.h"
#include "run.h"
#include "surface.h"

#include <cmath>

namespace {

// The clock of a run played again: it reads what the file says.
class ReplayClock final : public Clock {
public:
    double t = 0;
    double now() const override { return t; }
    double timeOfDay() const override { return 0; }
};

// "12.34秒の時点で": the run's time from "Go!", or the countdown before it.
QString when(const Track& t, std::uint32_t ms)
{
    if (t.goMs == NoMoment || ms < t.goMs)
        return QStringLiteral("カウントダウン中に");
    return QStringLiteral("%1秒の時点で").arg(QString::number((ms - t.goMs) / 1000.0, 'f', 2));
}

Verification notGenuine(const char* code, const QString& reason, int x, int y, std::uint32_t ms)
{
    return {Verification::Outcome::NotGenuine, reason, QString::fromLatin1(code), x, y, ms};
}

} // namespace

Verification verifyBestRun(const BestRun& run, const QImage& picture, HazardRoutine routine)
{
    const Track& t = run.track;
    if (t.end != RunEnd::Clear)
        return notGenuine("not-cleared", QStringLiteral("ゴールしていない記録です。"), t.endX, t.endY, t.endMs);
    if (!t.world && routine != HazardRoutine::None)
        return {Verification::Outcome::NotVerifiable,
                QStringLiteral("ハザードの記録がない古い形式のため確かめられません。"), QStringLiteral("no-world"), -1,
                -1, 0};
    if (t.world && run.hazards.routine != routine)
        return notGenuine("wrong-hazards", QStringLiteral("このステージのハザードの記録ではありません。"), -1, -1, 0);

    // The course as the game shows it: the picture over a background that is
    // none of its colours (beyond the picture everything is wall).
    Surface surface(GameAreaWidth, GameAreaHeight, Black);
    surface.setPicture(picture);
    const CourseLegend legend = readCourseHeader([&](int x, int y) { return surface.colourAt(x, y); });
    Colour wall = Black;
    while (wall == legend.startColor || wall == legend.goalColor || wall == legend.pathColor)
        ++wall;
    surface.setBackground(wall);

    ReplayClock clock;
    RunSigns signs;
    const auto silent = [](Sound) {};
    Run judge(surface, clock, signs, silent);
    judge.setLegend({legend.startColor, legend.goalColor, legend.pathColor, legend.timeLimit});
    LcgRandom random;
    Hazards hazards(surface, random, clock, silent);
    if (t.world) {
        hazards.setState(run.hazards.state);
        if (!hazardrecord::show(surface, run.hazards))
            return notGenuine("world-mismatch", QStringLiteral("ハザードの記録がこのコースに合いません。"), -1, -1, 0);
    }

    const TrackPoint& first = t.points.front();
    judge.setPointer(first.x, first.y);
    // Each countdown step takes no time: "Go!" comes when the file says.
    if (!judge.press(MouseButton::Left, first.x, first.y, 0))
        return notGenuine("not-start", QStringLiteral("(%1, %2) はスタートではありません。").arg(first.x).arg(first.y), first.x,
                          first.y, 0);

    // A first-version file has no events: "Go!" comes before the first point
    // at or after its time.
    std::vector<TrackEvent> synthetic;
    if (!t.world && t.goMs != NoMoment) {
        std::uint32_t before = 1;
        while (before < t.points.size() && t.points[before].ms < t.goMs)
            ++before;
        synthetic.push_back({TrackEvent::Kind::Go, t.goMs, before, 0, 0, 0});
    }
    const std::vector<TrackEvent>& events = t.world ? t.events : synthetic;

    Run::Verdict verdict;
    std::uint32_t decidedMs = 0;
    bool timeOver = false;
    std::size_t e = 0;
    const std::size_t n = t.points.size();
    for (std::size_t k = 1; k <= n && !verdict.ended(); ++k) {
        for (; e < events.size() && events[e].points <= k && !verdict.ended(); ++e) {
            const TrackEvent& ev = events[e];
            clock.t = ev.ms / 1000.0;
            decidedMs = ev.ms;
            switch (ev.kind) {
            case TrackEvent::Kind::Go:
                clock.t += 1e-6;
                judge.pollCountdown();
                break;
            case TrackEvent::Kind::ClockTick:
                verdict = judge.clockTick();
                timeOver = verdict.ended() && std::floor(clock.t - judge.goTime() - 0.2) >= legend.timeLimit;
                break;
            case TrackEvent::Kind::HazardTick:
                hazards.tick(routine, {float(ev.x), float(ev.y), true, legend.pathColor},
                             Hazards::seeded(routine) ? std::optional<std::uint32_t>(ev.seed) : std::nullopt);
                break;
            }
        }
        if (k == n || verdict.ended())
            break;
        const TrackPoint& p = t.points[k];
        const bool last = k + 1 == n;
        const float x = last && t.cut ? t.reachX : p.x, y = last && t.cut ? t.reachY : p.y;
        clock.t = p.ms / 1000.0;
        decidedMs = p.ms;
        verdict = last && t.released ? judge.release(MouseButton::Left, x, y) : judge.move(x, y);
    }

    const int vx = Surface::pix(verdict.x), vy = Surface::pix(verdict.y);
    using Kind = Run::Verdict::Kind;
    if (verdict.kind == Kind::Failure) {
        if (timeOver)
            return notGenuine("time-limit", QStringLiteral("%1制限時間を過ぎています（(%2, %3)）。").arg(when(t, decidedMs)).arg(vx).arg(vy),
                              vx, vy, decidedMs);
        return notGenuine("wall", QStringLiteral("%1 (%2, %3) の壁に触れています。").arg(when(t, decidedMs)).arg(vx).arg(vy), vx,
                          vy, decidedMs);
    }
    if (verdict.kind == Kind::Going) {
        return notGenuine("not-goal", QStringLiteral("%1 (%2, %3) はゴールではありません。").arg(when(t, t.endMs)).arg(t.endX).arg(t.endY),
                          t.endX, t.endY, t.endMs);
    }
    // Cleared: where and when the file says, within one tick.
    constexpr std::uint32_t OneTickMs = 50;
    if (vx != t.endX || vy != t.endY || std::abs(qint64(decidedMs) - qint64(t.endMs)) > OneTickMs)
        return notGenuine("end-mismatch", QStringLiteral("%1 (%2, %3) でゴールしています（記録では %4 (%5, %6)）。")
                              .arg(when(t, decidedMs))
                              .arg(vx)
                              .arg(vy)
                              .arg(when(t, t.endMs))
                              .arg(t.endX)
                              .arg(t.endY),
                          vx, vy, decidedMs);
    return {Verification::Outcome::Genuine, QStringLiteral("本物の記録です。"), QStringLiteral("genuine"), vx, vy,
            decidedMs};
}
