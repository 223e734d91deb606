#include "verifier.h"

#include "clock.h"
#include "course.h"
#include "hazard_reach.h"
#include "random.h"
#include "run.h"
#include "surface.h"
#include "timing.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace verify;

namespace {

using timing::ClockPeriodMs;

// The clock of a run played again: it reads what the file says.
class ReplayClock final : public Clock {
public:
    double t = 0;
    double now() const override { return t; }
    double timeOfDay() const override { return 0; }
};

// A refusal: the rule's code, the reason and where and when it shows.
struct Refusal {
    const char* code;
    QString reason;
    int x = -1, y = -1;
    std::uint32_t ms = 0;
};
using Check = std::optional<Refusal>;

Verification refused(const Refusal& r)
{
    return {Verification::Outcome::NotGenuine, r.reason, QString::fromLatin1(r.code), r.x, r.y, r.ms};
}

// "12.34秒の時点で": the run's time from "Go!", or the countdown before it.
QString when(const Track& t, std::uint32_t ms)
{
    if (t.goMs == NoMoment || ms < t.goMs)
        return QStringLiteral("カウントダウン中に");
    return QStringLiteral("%1秒の時点で").arg(QString::number((ms - t.goMs) / 1000.0, 'f', 2));
}

// The course as the game shows it: the picture over a background that is none
// of its colours (beyond the picture everything is wall), and its legend.
struct Course {
    Surface surface{GameAreaWidth, GameAreaHeight, Black};
    CourseLegend legend;
    explicit Course(const QImage& picture)
    {
        surface.setPicture(picture);
        legend = readCourseHeader([&](int x, int y) { return surface.colourAt(x, y); });
        Colour wall = Black;
        while (wall == legend.startColor || wall == legend.goalColor || wall == legend.pathColor)
            ++wall;
        surface.setBackground(wall);
    }
    bool legendColour(Colour c) const
    {
        return c == legend.startColor || c == legend.goalColor || c == legend.pathColor;
    }
};

// ---- the countdown ----------------------------------------------------------------

// The lamps and "Go!" come once more than 1, 2 and 3 steps of one of the count
// speeds have passed since the press, as the countdown is looked at every
// 10 ms by a timer that may be late: never early, and late by at most that. A
// moment the run ended before (a clear during the countdown) may be missing
// only when it could still have been pending at the end.
Check countdownRule(const Track& t)
{
    const std::uint32_t moments[3] = {t.yellowMs, t.greenMs, t.goMs};
    for (const int step : timing::CountdownSteps) {
        bool fits = true;
        for (int i = 0; i < 3 && fits; ++i) {
            const double target = (i + 1) * step * 1000.0 / 30.0;
            const double latest = target + timing::CountdownPollMs + TickLateMs + 1;
            fits = moments[i] == NoMoment ? t.endMs <= latest
                                          : moments[i] >= std::floor(target) && moments[i] <= latest;
        }
        if (fits)
            return std::nullopt;
    }
    const auto ms = [](std::uint32_t m) { return m == NoMoment ? QStringLiteral("-") : QString::number(m); };
    return Refusal{"countdown",
                   QStringLiteral("カウントダウンがどの速さとも合いません（黄 %1 ms、緑 %2 ms、Go! %3 ms）。")
                       .arg(ms(t.yellowMs), ms(t.greenMs), ms(t.goMs))};
}

// ---- the track --------------------------------------------------------------------

// Over any stretch of the track the pointer moves at most PointerPxPerMs a
// millisecond and one leap of PointerLeapPx besides (the distance counted in
// whole pixel steps, as the track is judged): a route that takes no time is no
// run.
Check pointerSpeedRule(const Track& t)
{
    // c(k): the distance to point k less what the time to it allows; any
    // stretch i..k covers c(k) - c(i) more than its time allows.
    std::int64_t travelled = 0, lowest = -std::int64_t(PointerPxPerMs) * t.points.front().ms;
    for (std::size_t k = 1; k < t.points.size(); ++k) {
        const TrackPoint &a = t.points[k - 1], &b = t.points[k];
        travelled += std::max(std::abs(int(b.x) - a.x), std::abs(int(b.y) - a.y));
        const std::int64_t c = travelled - std::int64_t(PointerPxPerMs) * b.ms;
        if (c - lowest > PointerLeapPx)
            return Refusal{"pointer-speed",
                           QStringLiteral("%1 (%2, %3) まで、ポインターが速すぎます（1 ms に %4 px と一度に %5 px まで）。")
                               .arg(when(t, b.ms))
                               .arg(b.x)
                               .arg(b.y)
                               .arg(PointerPxPerMs)
                               .arg(PointerLeapPx),
                           b.x, b.y, b.ms};
        lowest = std::min(lowest, c);
    }
    return std::nullopt;
}

// The last tick of the run's clock before the limit is passed comes at most
// a tick and its lateness after it: a clear later than that was a time-out,
// whatever ticks the file lists.
Check timeLimitRule(const Track& t, int limitSeconds)
{
    if (t.goMs == NoMoment)
        return std::nullopt;
    const std::int64_t limit = std::int64_t(t.goMs) + limitSeconds * 1000LL + 200;
    if (std::int64_t(t.endMs) <= limit + ClockPeriodMs + TickLateMs + 1)
        return std::nullopt;
    return Refusal{"time-limit",
                   QStringLiteral("%1制限時間を過ぎています（(%2, %3)）。").arg(when(t, t.endMs)).arg(t.endX).arg(t.endY),
                   t.endX, t.endY, t.endMs};
}

// ---- the world --------------------------------------------------------------------

Check hazardStateRule(const HazardState& state)
{
    if (const char* field = hazardreach::unreachableField(state))
        return Refusal{"hazard-state", QStringLiteral("ハザードの状態がありえない値です（%1）。").arg(QLatin1String(field))};
    return std::nullopt;
}

// The course as shown at the press, unpacked into its area and no more (a
// difference from the picture, RGB32, row by row; empty for none).
struct Shown {
    std::vector<QRgb> diff;
    Check refusal;
};

Shown unpackShown(const HazardStart& start, const Course& course)
{
    Shown shown;
    bool tooLarge = false;
    std::optional<std::vector<QRgb>> diff = hazardrecord::unpackDifference(start, &tooLarge);
    const QImage& picture = course.surface.picture();
    if (tooLarge)
        shown.refusal = Refusal{"shown-size", QStringLiteral("押した時のコースの記録が、コースの広さを超えて展開されます。")};
    else if (!diff || start.width > picture.width() || start.height > picture.height())
        shown.refusal = Refusal{"world-mismatch", QStringLiteral("ハザードの記録がこのコースに合いません。")};
    else
        shown.diff = std::move(*diff);
    return shown;
}

// It shows nothing but the picture on a still stage, and on a hazard stage
// only what its routines paint, where they paint it.
Check shownCourseRule(const HazardStart& start, const std::vector<QRgb>& diff, const Course& course,
                      HazardRoutine routine)
{
    const QImage& picture = course.surface.picture();
    const QRgb* d = diff.data();
    for (int y = 0; !diff.empty() && y < start.height; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < start.width; ++x) {
            const QRgb v = d[std::size_t(y) * start.width + x];
            if (v == 0)
                continue;
            const Colour shown = fromQRgb(p[x] ^ v);
            const QString at = QStringLiteral("(%1, %2)").arg(x).arg(y);
            if (routine == HazardRoutine::None)
                return Refusal{"shown-still", QStringLiteral("ハザードのないステージなのに、押した時のコースが絵と違います（%1）。").arg(at), x, y};
            const std::uint8_t paints = hazardreach::paintsAt(routine, x, y);
            if (paints == 0)
                return Refusal{"shown-reach", QStringLiteral("押した時のコースが、ハザードの届かない %1 で絵と違います。").arg(at), x, y};
            if (!hazardreach::isPaint(paints, shown, course.legend.pathColor))
                return Refusal{"shown-colour",
                               QStringLiteral("押した時のコースの %1 の色は、このステージのハザードが塗らない色です%2。")
                                   .arg(at, course.legendColour(shown) && !course.legendColour(fromQRgb(p[x]))
                                                ? QStringLiteral("（壁の上のコースの色）")
                                                : QString()),
                               x, y};
        }
    }
    return std::nullopt;
}

// Each event lies between the points recorded before and after it, and "Go!"
// is one event at the moment the file gives it.
Check eventOrderRule(const Track& t)
{
    const auto goes = std::count_if(t.events.begin(), t.events.end(),
                                    [](const TrackEvent& e) { return e.kind == TrackEvent::Kind::Go; });
    if (goes != (t.goMs == NoMoment ? 0 : 1))
        return Refusal{"event-order", QStringLiteral("記録の「Go!」が一度ではありません。"), -1, -1, t.goMs};
    for (const TrackEvent& e : t.events) {
        const bool after = e.points >= 1 && e.points <= t.points.size() && t.points[e.points - 1].ms <= e.ms;
        const bool before = e.points >= t.points.size() || e.ms <= t.points[e.points].ms;
        const bool go = e.kind != TrackEvent::Kind::Go || e.ms == t.goMs;
        if (!after || !before || !go)
            return Refusal{"event-order", QStringLiteral("記録の出来事の時刻が軌跡と合いません（押してから %1 ms）。").arg(e.ms),
                           -1, -1, e.ms};
    }
    return std::nullopt;
}

// ---- the clocks ---------------------------------------------------------------------

// The ticks of one 50 ms clock from `from` on, as the file lists them and with
// the ones it leaves out: wherever the file lists none for longer than a tick
// and its lateness, the clock ticks every 50 ms (so a tick left out never
// helps). Each inserted tick is marked.
struct Tick {
    std::uint32_t ms;
    bool listed;
};

std::vector<Tick> withMissingTicks(const std::vector<std::uint32_t>& listed, std::int64_t from, std::uint32_t end)
{
    std::vector<Tick> ticks;
    std::int64_t before = from;
    const auto fill = [&](std::int64_t next) {
        while (next - before > ClockPeriodMs + TickLateMs + 1) {
            before += ClockPeriodMs;
            ticks.push_back({std::uint32_t(std::max<std::int64_t>(before, 0)), false});
        }
    };
    for (const std::uint32_t ms : listed) {
        fill(ms);
        ticks.push_back({ms, true});
        before = ms;
    }
    fill(end);
    return ticks;
}

std::int64_t lagAllowed(std::uint32_t ms)
{
    return ClockLagMs + std::int64_t(ms) * ClockLagPercent / 100 + 1;
}

// The run's clock starts at "Go!": its k-th tick comes no earlier than
// k ticks after it and falls behind by no more than the lag allowed.
Check runClockRule(const Track& t, const std::vector<std::uint32_t>& listed, std::vector<Tick>& ticks)
{
    if (t.goMs == NoMoment) {
        if (!listed.empty())
            return Refusal{"clock-tick", QStringLiteral("「Go!」の前に時計が進んでいます（押してから %1 ms）。").arg(listed.front()), -1,
                           -1, listed.front()};
        return std::nullopt;
    }
    ticks = withMissingTicks(listed, t.goMs, t.endMs);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const std::int64_t nominal = std::int64_t(t.goMs) + ClockPeriodMs * std::int64_t(k + 1);
        const std::int64_t late = std::int64_t(ticks[k].ms) - nominal;
        if (late < -1 || late > lagAllowed(ticks[k].ms))
            return Refusal{"clock-tick",
                           QStringLiteral("%1時計の %2 回目の刻みが %3 ms %4。")
                               .arg(when(t, ticks[k].ms))
                               .arg(k + 1)
                               .arg(std::abs(late))
                               .arg(late < 0 ? QStringLiteral("早すぎます") : QStringLiteral("遅れています")),
                           -1, -1, ticks[k].ms};
    }
    return std::nullopt;
}

// The hazard clock runs on its own grid from before the press: its ticks after
// the press come every 50 ms, the first within a tick and its lateness, and
// none falls behind that grid by more than the lag allowed; extra ticks put the
// grid before the first and are refused the same way.
Check hazardClockRule(const Track& t, HazardRoutine routine, const std::vector<std::uint32_t>& listed,
                      std::vector<Tick>& ticks)
{
    if (routine == HazardRoutine::None) {
        if (!listed.empty())
            return Refusal{"hazard-tick", QStringLiteral("ハザードのないステージにハザードの刻みがあります。"), -1, -1, listed.front()};
        return std::nullopt;
    }
    ticks = withMissingTicks(listed, -ClockPeriodMs, t.endMs);
    if (ticks.empty())
        return std::nullopt;
    // The grid as late as it can be with no tick before it, and no later than
    // one tick after the press.
    std::int64_t grid = ClockPeriodMs;
    for (std::size_t k = 0; k < ticks.size(); ++k)
        grid = std::min(grid, std::int64_t(ticks[k].ms) - ClockPeriodMs * std::int64_t(k));
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const std::int64_t late = std::int64_t(ticks[k].ms) - grid - ClockPeriodMs * std::int64_t(k);
        const std::int64_t allowed = k == 0 ? TickLateMs + 1 : lagAllowed(ticks[k].ms);
        if (late > allowed)
            return Refusal{"hazard-tick",
                           QStringLiteral("%1ハザードの %2 回目の刻みが、50 ms ごとの刻みから %3 ms 遅れています。")
                               .arg(when(t, ticks[k].ms))
                               .arg(k + 1)
                               .arg(late),
                           -1, -1, ticks[k].ms};
    }
    return std::nullopt;
}

// ---- the random draws ------------------------------------------------------------------

constexpr std::int64_t DayMs = TrackRecorder::DayMs;

// The whole milliseconds of the day whose time of day draws a given seed, as an
// interval (a seed is a time of day in seconds as a 32-bit float, so near the
// end of a day one seed stands for up to 8 ms).
std::optional<std::pair<std::int64_t, std::int64_t>> millisecondsOf(std::uint32_t seed)
{
    float seconds;
    std::memcpy(&seconds, &seed, sizeof seconds);
    if (!(seconds >= 0 && seconds < float(DayMs) / 1000))
        return std::nullopt;
    const std::int64_t near = std::llround(double(seconds) * 1000);
    std::int64_t low = DayMs, high = -1;
    for (std::int64_t ms = near - 16; ms <= near + 16; ++ms)
        if (ms >= 0 && ms < DayMs && Hazards::seedAt(ms) == seed) {
            low = std::min(low, ms);
            high = std::max(high, ms);
        }
    if (high < 0)
        return std::nullopt;
    return std::pair{low, high};
}

// The time of day at the press every seed follows from, ms since midnight:
// version 4 keeps it and every seed must be the one it gives; older files
// keep each tick's seed, which must follow from one time of day at the press
// within the two clocks' readings.
struct Seeds {
    std::int64_t pressTimeOfDayMs = 0;
    Check refusal;
};

Seeds seedRule(const Track& t, HazardRoutine routine)
{
    Seeds s;
    if (!Hazards::seeded(routine))
        return s;
    const auto wrong = [&](const TrackEvent& e) {
        return Refusal{"seed",
                       QStringLiteral("%1のハザードの乱数の種が、押した時刻とその刻みの時刻から決まるものではありません。").arg(when(t, e.ms)),
                       e.x, e.y, e.ms};
    };
    if (t.pressTimeOfDayMs >= 0) {
        s.pressTimeOfDayMs = t.pressTimeOfDayMs;
        for (const TrackEvent& e : t.events)
            if (e.kind == TrackEvent::Kind::HazardTick && e.seed != Hazards::seedAt((t.pressTimeOfDayMs + e.ms) % DayMs)) {
                s.refusal = wrong(e);
                return s;
            }
        return s;
    }
    // Each seed's time of day less its tick's time: the time of day at the
    // press as that tick saw it.
    std::optional<std::pair<std::int64_t, std::int64_t>> first, chain;
    std::int64_t lows = -DayMs, highs = 2 * DayMs;
    for (const TrackEvent& e : t.events) {
        if (e.kind != TrackEvent::Kind::HazardTick)
            continue;
        auto ms = millisecondsOf(e.seed);
        if (!ms) {
            s.refusal = wrong(e);
            return s;
        }
        std::int64_t low = ms->first - e.ms, high = ms->second - e.ms;
        // Past midnight the time of day starts again.
        if (first && low < first->first - DayMs / 2) {
            low += DayMs;
            high += DayMs;
        }
        if (!first)
            first = std::pair{low, high};
        const std::int64_t drift = 4 + e.ms / 1000;
        lows = std::max(lows, low);
        highs = std::min(highs, high);
        chain = chain ? std::pair{std::max(low, chain->first - SeedJitterMs), std::min(high, chain->second + SeedJitterMs)}
                      : std::pair{low, high};
        if (chain->first > chain->second || lows - highs > drift) {
            s.refusal = wrong(e);
            return s;
        }
    }
    s.pressTimeOfDayMs = chain ? ((chain->first % DayMs) + DayMs) % DayMs : 0;
    return s;
}

// ---- playing it again ------------------------------------------------------------------

// The events the file lists: none in a first-version file.
const std::vector<TrackEvent>& listedEvents(const Track& t)
{
    static const std::vector<TrackEvent> none;
    return t.world ? t.events : none;
}

// One thing that happened, in the order the run met it.
struct Step {
    TrackEvent event;
    bool listed = true;
};

// The events the run met, the file's and the ticks it left out, in order.
std::vector<Step> timeline(const Track& t, const std::vector<Tick>& clock, const std::vector<Tick>& hazard,
                           HazardRoutine routine, std::int64_t pressTimeOfDayMs)
{
    std::vector<Step> steps;
    const auto pointsBefore = [&](std::uint32_t ms) {
        const auto it = std::upper_bound(t.points.begin(), t.points.end(), ms,
                                         [](std::uint32_t v, const TrackPoint& p) { return v < p.ms; });
        return std::max<std::uint32_t>(1, std::uint32_t(it - t.points.begin()));
    };
    if (t.world) {
        for (const TrackEvent& e : t.events)
            if (e.kind == TrackEvent::Kind::Go)
                steps.push_back({e, true});
    } else if (t.goMs != NoMoment) {
        // A first-version file has no events: "Go!" comes after the points
        // before its time.
        steps.push_back({{TrackEvent::Kind::Go, t.goMs, pointsBefore(t.goMs - (t.goMs > 0 ? 1 : 0)), 0, 0, 0}, false});
    }
    // The file's ticks in its order, the ones it left out where they fall.
    std::vector<const TrackEvent*> listedClock, listedHazard;
    for (const TrackEvent& e : listedEvents(t)) {
        if (e.kind == TrackEvent::Kind::ClockTick)
            listedClock.push_back(&e);
        else if (e.kind == TrackEvent::Kind::HazardTick)
            listedHazard.push_back(&e);
    }
    std::size_t k = 0;
    for (const Tick& tick : clock)
        steps.push_back({tick.listed ? *listedClock[k++]
                                     : TrackEvent{TrackEvent::Kind::ClockTick, tick.ms, pointsBefore(tick.ms), 0, 0, 0},
                         tick.listed});
    k = 0;
    for (const Tick& tick : hazard) {
        const TrackEvent* listed = tick.listed ? listedHazard[k++] : nullptr;
        TrackEvent e = listed ? *listed : TrackEvent{TrackEvent::Kind::HazardTick, tick.ms, pointsBefore(tick.ms), 0, 0, 0};
        // A tick the file left out: the hazards see the pointer where the
        // track has it, and the stages that re-seed draw from its time of day
        // (the file's own ticks were held to the same).
        if (!listed) {
            const TrackPoint& at = t.points[e.points - 1];
            e.x = at.x;
            e.y = at.y;
            e.seed = Hazards::seeded(routine) ? Hazards::seedAt((pressTimeOfDayMs + e.ms) % DayMs) : 0;
        }
        steps.push_back({e, tick.listed});
    }
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        if (a.event.points != b.event.points)
            return a.event.points < b.event.points;
        if (a.event.ms != b.event.ms)
            return a.event.ms < b.event.ms;
        return a.listed && !b.listed;
    });
    return steps;
}

// The hazards see the pointer where the track has it: a tick that names
// another place is no run's.
Check hazardPointerRule(const Track& t)
{
    for (const TrackEvent& e : t.events) {
        if (e.kind != TrackEvent::Kind::HazardTick)
            continue;
        const TrackPoint& at = t.points[e.points - 1];
        if (e.x != at.x || e.y != at.y)
            return Refusal{"hazard-pointer",
                           QStringLiteral("%1のハザードの刻みが、軌跡にないポインターの位置 (%2, %3) を見ています。").arg(when(t, e.ms)).arg(e.x).arg(e.y),
                           e.x, e.y, e.ms};
    }
    return std::nullopt;
}

// The first pixel of the course area where two surfaces differ.
std::optional<QPoint> firstDifference(const Surface& a, const Surface& b, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.image().constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.image().constScanLine(y));
        for (int x = 0; x < width; ++x)
            if ((p[x] ^ q[x]) & 0x00FFFFFFu)
                return QPoint(x, y);
    }
    return std::nullopt;
}

} // namespace

Verification verifyBestRun(const BestRun& run, const QImage& picture, HazardRoutine routine)
{
    const Track& t = run.track;
    if (t.end != RunEnd::Clear)
        return refused({"not-cleared", QStringLiteral("ゴールしていない記録です。"), t.endX, t.endY, t.endMs});
    if (t.points.empty())
        return refused({"not-start", QStringLiteral("記録に軌跡がありません。")});
    Course course(picture);
    const CourseLegend& legend = course.legend;

    // What every version's points and moments prove.
    if (Check r = countdownRule(t))
        return refused(*r);
    if (Check r = pointerSpeedRule(t))
        return refused(*r);
    if (Check r = timeLimitRule(t, legend.timeLimit))
        return refused(*r);
    if (!t.world && routine != HazardRoutine::None)
        return {Verification::Outcome::NotVerifiable,
                QStringLiteral("ハザードの記録がない古い形式のため確かめられません。"), QStringLiteral("no-world"), -1, -1, 0};

    // The world: the hazards as the run found them, and its events.
    if (t.world && run.hazards.routine != routine)
        return refused({"wrong-hazards", QStringLiteral("このステージのハザードの記録ではありません。")});
    Shown shown;
    if (t.world) {
        if (Check r = hazardStateRule(run.hazards.state))
            return refused(*r);
        shown = unpackShown(run.hazards, course);
        if (shown.refusal)
            return refused(*shown.refusal);
        if (Check r = shownCourseRule(run.hazards, shown.diff, course, routine))
            return refused(*r);
        if (Check r = eventOrderRule(t))
            return refused(*r);
        if (Check r = hazardPointerRule(t))
            return refused(*r);
    }
    // The ticks the file lists.
    std::vector<std::uint32_t> clockListed, hazardListed;
    for (const TrackEvent& e : listedEvents(t)) {
        if (e.kind == TrackEvent::Kind::ClockTick)
            clockListed.push_back(e.ms);
        else if (e.kind == TrackEvent::Kind::HazardTick)
            hazardListed.push_back(e.ms);
    }
    std::vector<Tick> clockTicks, hazardTicks;
    if (Check r = runClockRule(t, clockListed, clockTicks))
        return refused(*r);
    if (Check r = hazardClockRule(t, routine, hazardListed, hazardTicks))
        return refused(*r);
    const Seeds seeds = seedRule(t, routine);
    if (seeds.refusal)
        return refused(*seeds.refusal);
    const std::vector<Step> steps = timeline(t, clockTicks, hazardTicks, routine, seeds.pressTimeOfDayMs);

    // Played again: the course as shown at the press, and beside it the bare
    // picture with the same hazards, to tell whether what the file showed at
    // the press outlives the countdown.
    Surface& surface = course.surface;
    Surface bare = surface;
    ReplayClock clock;
    RunSigns signs;
    const auto silent = [](Sound) {};
    Run judge(surface, clock, signs, silent);
    judge.setLegend({legend.startColor, legend.goalColor, legend.pathColor, legend.timeLimit});
    LcgRandom random, bareRandom;
    Hazards hazards(surface, random, clock, silent), bareHazards(bare, bareRandom, clock, silent);
    if (t.world) {
        hazards.setState(run.hazards.state);
        bareHazards.setState(run.hazards.state);
        const QImage& picture = surface.picture();
        for (int y = 0; !shown.diff.empty() && y < run.hazards.height; ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < run.hazards.width; ++x)
                if (const QRgb v = shown.diff[std::size_t(y) * run.hazards.width + x])
                    surface.pset(x, y, fromQRgb(p[x] ^ v));
        }
    }
    bool shownLives = !shown.diff.empty();
    const auto stale = [&]() -> Check {
        if (!shownLives)
            return std::nullopt;
        shownLives = false;
        if (const auto at = firstDifference(surface, bare, run.hazards.width, run.hazards.height))
            return Refusal{"shown-stale",
                           QStringLiteral("押した時のコースの (%1, %2) が、ハザードに塗り替えられないまま残ります。").arg(at->x()).arg(at->y()),
                           at->x(), at->y()};
        return std::nullopt;
    };

    const TrackPoint& first = t.points.front();
    judge.setPointer(first.x, first.y);
    // Each countdown step takes no time: "Go!" comes when the file says.
    if (!judge.press(MouseButton::Left, first.x, first.y, 0))
        return refused({"not-start", QStringLiteral("(%1, %2) はスタートではありません。").arg(first.x).arg(first.y), first.x,
                        first.y, 0});

    Run::Verdict verdict;
    std::uint32_t decidedMs = 0;
    std::size_t e = 0;
    const std::size_t n = t.points.size();
    const std::int64_t timeOut = t.goMs == NoMoment ? -1 : std::int64_t(t.goMs) + legend.timeLimit * 1000LL + 200;
    for (std::size_t k = 1; k <= n && !verdict.ended(); ++k) {
        for (; e < steps.size() && steps[e].event.points <= k && !verdict.ended(); ++e) {
            const TrackEvent& ev = steps[e].event;
            clock.t = ev.ms / 1000.0;
            decidedMs = ev.ms;
            switch (ev.kind) {
            case TrackEvent::Kind::Go:
                clock.t += 1e-6;
                judge.pollCountdown();
                if (Check r = stale())
                    return refused(*r);
                break;
            case TrackEvent::Kind::ClockTick:
                // The time-out by the tick's own time: once the limit and a
                // fifth of a second have passed since "Go!".
                if (timeOut >= 0 && std::int64_t(ev.ms) >= timeOut) {
                    verdict = {Run::Verdict::Kind::Failure, judge.pointerX(), judge.pointerY(), RunOutcome::Timeout};
                    break;
                }
                verdict = judge.clockTick();
                break;
            case TrackEvent::Kind::HazardTick: {
                const HazardInputs in{float(ev.x), float(ev.y), true, legend.pathColor};
                const auto seed = Hazards::seeded(routine) ? std::optional<std::uint32_t>(ev.seed) : std::nullopt;
                hazards.tick(routine, in, seed);
                if (shownLives)
                    bareHazards.tick(routine, in, seed);
                break;
            }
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
    if (Check r = stale())
        return refused(*r);

    const int vx = Surface::pix(verdict.x), vy = Surface::pix(verdict.y);
    using Kind = Run::Verdict::Kind;
    if (verdict.kind == Kind::Failure) {
        switch (verdict.why) {
        case RunOutcome::Timeout:
            return refused({"time-limit", QStringLiteral("%1制限時間を過ぎています（(%2, %3)）。").arg(when(t, decidedMs)).arg(vx).arg(vy), vx, vy,
                            decidedMs});
        case RunOutcome::Hazard:
            return refused({"hazard", QStringLiteral("%1 (%2, %3) でハザードに触れています。").arg(when(t, decidedMs)).arg(vx).arg(vy), vx,
                            vy, decidedMs});
        case RunOutcome::Release:
            return refused({"not-goal", QStringLiteral("%1 (%2, %3) はゴールではありません。").arg(when(t, t.endMs)).arg(t.endX).arg(t.endY),
                            t.endX, t.endY, t.endMs});
        default:
            return refused({"wall", QStringLiteral("%1 (%2, %3) の壁に触れています。").arg(when(t, decidedMs)).arg(vx).arg(vy), vx, vy,
                            decidedMs});
        }
    }
    if (verdict.kind == Kind::Going)
        return refused({"not-goal", QStringLiteral("%1 (%2, %3) はゴールではありません。").arg(when(t, t.endMs)).arg(t.endX).arg(t.endY),
                        t.endX, t.endY, t.endMs});
    // Cleared: where and when the file says, within one tick.
    if (vx != t.endX || vy != t.endY || std::abs(qint64(decidedMs) - qint64(t.endMs)) > ClockPeriodMs)
        return refused({"end-mismatch",
                        QStringLiteral("%1 (%2, %3) でゴールしています（記録では %4 (%5, %6)）。")
                            .arg(when(t, decidedMs))
                            .arg(vx)
                            .arg(vy)
                            .arg(when(t, t.endMs))
                            .arg(t.endX)
                            .arg(t.endY),
                        vx, vy, decidedMs});
    // The time kept is the track's, from "Go!" (from the press for a clear
    // during the countdown) to where the clear was decided.
    const std::int64_t trackMs = std::int64_t(decidedMs) - (t.goMs == NoMoment ? 0 : t.goMs);
    const std::int64_t keptMs = std::int64_t(run.hundredths) * 10;
    if (std::abs(keptMs - trackMs) > TimeSlackMs && !(run.hundredths == 1 && trackMs <= TimeSlackMs))
        return refused({"time-mismatch",
                        QStringLiteral("記録のタイム %1秒は、軌跡の %2秒と合いません。")
                            .arg(QString::number(keptMs / 1000.0, 'f', 2), QString::number(trackMs / 1000.0, 'f', 3)),
                        vx, vy, decidedMs});
    return {Verification::Outcome::Genuine, QStringLiteral("本物の記録です。"), QStringLiteral("genuine"), vx, vy, decidedMs};
}
