#include "track.h"

#include <algorithm>
#include <cmath>

namespace {

std::int16_t coordinate(float v)
{
    // The whole pixel the run tests (halves up), kept within 16 bits: a pointer
    // far outside the window is still far outside. (A cast and a correction
    // instead of std::floor, which is a library call on this target.)
    const double d = double(v) + 0.5;
    if (!(d > -32768.0))
        return -32768;
    if (!(d < 32767.0))
        return 32767;
    int p = static_cast<int>(d);
    if (double(p) > d)
        --p;
    return static_cast<std::int16_t>(p);
}

} // namespace

std::size_t Track::indexAt(double ms, std::size_t hint) const
{
    if (points.empty())
        return 0;
    std::size_t i = std::min(hint, points.size() - 1);
    if (double(points[i].ms) > ms)
        i = 0;
    while (i + 1 < points.size() && double(points[i + 1].ms) <= ms)
        ++i;
    return i;
}

QPointF Track::positionAt(double ms) const
{
    if (points.empty())
        return {double(endX), double(endY)};
    // Binary search: the last point not after ms.
    const auto it = std::upper_bound(points.begin(), points.end(), ms,
                                     [](double t, const TrackPoint& p) { return t < double(p.ms); });
    const TrackPoint& p = it == points.begin() ? points.front() : *(it - 1);
    return {double(p.x), double(p.y)};
}

std::uint32_t TrackRecorder::msSincePress(double t) const
{
    const double ms = (t - t0_) * 1000.0 + 0.5; // rounded to the nearest by the cast
    if (!(ms > 0))
        return 0;
    return ms >= double(NoMoment - 1) ? NoMoment - 1 : static_cast<std::uint32_t>(ms);
}

void TrackRecorder::press(double t0, float x, float y, double timeOfDay)
{
    t0_ = t0;
    const std::size_t keep = track_.points.capacity();
    const std::size_t keepEvents = track_.events.capacity();
    std::vector<TrackEvent> events = std::move(track_.events);
    events.clear();
    track_ = Track{};
    // The whole allowance once, so recording never allocates during a run.
    track_.points.reserve(std::max(keep, MaxPoints));
    track_.events = std::move(events);
    track_.events.reserve(std::max(keepEvents, MaxEvents));
    track_.world = true;
    const double todMs = std::floor(timeOfDay * 1000.0 + 0.5);
    track_.pressTimeOfDayMs = todMs >= 0 && todMs < double(DayMs) ? std::int32_t(todMs) : 0;
    track_.points.push_back({0, coordinate(x), coordinate(y)});
    sealed_ = 1;
    recording_ = true;
}

void TrackRecorder::add(std::uint32_t ms, std::int16_t x, std::int16_t y, bool force)
{
    auto& p = track_.points;
    const TrackPoint next{std::max(ms, p.back().ms), x, y};
    // The newest point is still open while it follows the point before it by
    // less than the spacing: a newer position replaces it. So the points before
    // the newest are at least MinSpacingMs apart.
    // A point an event follows is never replaced (but at the cap, where the
    // world is given up).
    const bool open = p.size() > sealed_;
    const bool tooSoon = open && p.size() >= 2 && p.back().ms - p[p.size() - 2].ms < MinSpacingMs;
    if (p.size() >= MaxPoints)
        track_.world = false;
    if (force && p.back().ms == next.ms && p.size() >= 2) {
        // The event that ended the run went further than where it was decided.
        track_.cut = true;
        track_.reachX = p.back().x;
        track_.reachY = p.back().y;
        p.back() = next;
    } else if (tooSoon || p.size() >= MaxPoints) {
        p.back() = next;
    } else {
        p.push_back(next);
    }
}

void TrackRecorder::point(double t, float x, float y)
{
    if (!recording_)
        return;
    const std::int16_t px = coordinate(x), py = coordinate(y);
    const TrackPoint& last = track_.points.back();
    if (last.x == px && last.y == py)
        return; // nothing new: the pointer stays where it was last seen
    add(msSincePress(t), px, py, false);
}

void TrackRecorder::mark(Moment moment, double t)
{
    if (!recording_)
        return;
    const std::uint32_t ms = msSincePress(t);
    if (moment == Moment::Go)
        event(TrackEvent::Kind::Go, t);
    switch (moment) {
    case Moment::Yellow:
        track_.yellowMs = ms;
        break;
    case Moment::Green:
        track_.greenMs = ms;
        break;
    case Moment::Go:
        track_.goMs = ms;
        break;
    }
}

void TrackRecorder::end(RunEnd how, double t, float x, float y)
{
    if (!recording_)
        return;
    const std::uint32_t ms = std::max(msSincePress(t), track_.points.back().ms);
    track_.end = how;
    track_.endMs = ms;
    track_.endX = coordinate(x);
    track_.endY = coordinate(y);
    // The track ends where the run was judged to end, even when the event that
    // ended it reported a position further on.
    if (track_.points.back().x != track_.endX || track_.points.back().y != track_.endY)
        add(ms, track_.endX, track_.endY, true);
    recording_ = false;
}

void TrackRecorder::event(TrackEvent::Kind kind, double t, std::uint32_t seed, float x, float y)
{
    if (!recording_ || !track_.world)
        return;
    if (track_.events.size() >= MaxEvents) {
        track_.world = false;
        return;
    }
    track_.events.push_back({kind, eventMs(t), std::uint32_t(track_.points.size()), seed, coordinate(x), coordinate(y)});
    seal();
}

bool TrackRecorder::wouldReplace(float x, float y) const
{
    const auto& p = track_.points;
    if (!recording_ || p.size() < 2 || p.size() <= sealed_)
        return false;
    if (p.back().x == coordinate(x) && p.back().y == coordinate(y))
        return false;
    return p.back().ms - p[p.size() - 2].ms < MinSpacingMs;
}

std::uint32_t TrackRecorder::eventMs(double t) const
{
    return std::max(msSincePress(t), track_.points.back().ms);
}

std::optional<std::int64_t> TrackRecorder::timeOfDayAt(double t) const
{
    if (!recording_ || !track_.world)
        return std::nullopt;
    return (std::int64_t(track_.pressTimeOfDayMs) + eventMs(t)) % DayMs;
}
