#pragma once
// The track of one run as the run judged it: each position the run saw (the
// press, every move and release, the position tested at each clock tick) with
// its time since the press, and the moments of the yellow and green lamps, of
// "Go!" and of the end (clear or failure) with the point where the run ended.
//
// Memory is bounded whatever the run: a position that follows the one before
// by less than MinSpacingMs replaces the newest point instead of adding one, and
// no more than MaxPoints are kept (past that the newest point keeps being
// replaced). MaxPoints covers the longest run (135 s) and a slow countdown with
// a minute to spare, so in practice only the spacing ever thins a track.
#include <QPointF>
#include <cstdint>
#include <optional>
#include <vector>

struct TrackPoint {
    std::uint32_t ms; // since the press
    std::int16_t x, y;
    bool operator==(const TrackPoint&) const = default;
};

enum class RunEnd : std::uint8_t { None = 0, Clear = 1, Failure = 2 };

// What the run's world did between the track's points, kept so the run can be
// played again exactly as it went: "Go!", each of the run's clock ticks (the
// pixel under a pointer that stood still is judged then) and each hazard tick
// with the pointer position the hazards saw and the value the random source
// was seeded with for that tick.
struct TrackEvent {
    enum class Kind : std::uint8_t { Go = 0, ClockTick = 1, HazardTick = 2 };
    Kind kind = Kind::Go;
    std::uint32_t ms = 0;      // since the press
    std::uint32_t points = 0;  // track points recorded before it
    std::uint32_t seed = 0;    // a hazard tick's seed (0: the routine draws none)
    std::int16_t x = 0, y = 0; // the pointer a hazard tick saw
    bool operator==(const TrackEvent&) const = default;
};

// A moment that did not happen (a run that ended during the countdown never saw
// "Go!").
constexpr std::uint32_t NoMoment = 0xFFFFFFFFu;

struct Track {
    std::vector<TrackPoint> points;
    std::uint32_t yellowMs = NoMoment, greenMs = NoMoment, goMs = NoMoment, endMs = NoMoment;
    RunEnd end = RunEnd::None;
    std::int16_t endX = 0, endY = 0;
    // The world beside the track (empty in files of the first version): with
    // it the run can be judged again event by event. A track whose last point
    // was cut back to where the run was decided keeps the position of the event
    // that ended it (reachX, reachY); released: that event was a release.
    bool world = false;
    std::vector<TrackEvent> events;
    bool cut = false, released = false;
    std::int16_t reachX = 0, reachY = 0;
    // The time of day at the press, ms since midnight; a tick's time of day is
    // this and its ms since the press (the stages that re-seed their random
    // source draw from it). -1 in files written before it was kept, whose
    // hazard ticks carry their seeds instead.
    std::int32_t pressTimeOfDayMs = -1;

    // Where the pointer was at `ms` after the press: the last point seen at or
    // before that time (the pointer stays where it was last seen), the first
    // point before it. Points are in time order.
    QPointF positionAt(double ms) const;
    // The index of that point, starting the search at `hint` (a replay asks for
    // times that only grow, so each frame costs a step or two).
    std::size_t indexAt(double ms, std::size_t hint = 0) const;

    bool operator==(const Track&) const = default;
};

class TrackRecorder {
public:
    static constexpr std::uint32_t MinSpacingMs = 10;
    static constexpr std::size_t MaxPoints = 20000;
    // Events of the longest run and a countdown held up for a while; a run that
    // goes past them keeps its track but not its world (it is not verifiable).
    static constexpr std::size_t MaxEvents = 16384;

    // Which countdown moment mark() records.
    enum class Moment { Yellow, Green, Go };

    static constexpr std::int64_t DayMs = 24 * 60 * 60 * 1000;

    // A press that armed a run at clock time t0 (seconds) and at timeOfDay
    // (seconds since midnight): a new track begins.
    void press(double t0, float x, float y, double timeOfDay);
    // A position the run saw at clock time t. Ignored unless a track is being
    // recorded.
    void point(double t, float x, float y);
    void mark(Moment moment, double t);
    // The run ended at (x, y): the point becomes the track's last and the
    // recording stops.
    void end(RunEnd how, double t, float x, float y);
    // Something of the world at clock time t (see TrackEvent); the newest point
    // is kept as it is from then on, so the event stays between the same points.
    void event(TrackEvent::Kind kind, double t, std::uint32_t seed = 0, float x = 0, float y = 0);
    // Whether a point at (x, y) would replace the newest point instead of being
    // added; the run then judges whether the track may skip the newest.
    bool wouldReplace(float x, float y) const;
    // The time an event at clock time t is recorded at: ms since the press,
    // never before the newest point.
    std::uint32_t eventMs(double t) const;
    // The time of day of an event at clock time t, ms since midnight, while a
    // track with its world is recorded.
    std::optional<std::int64_t> timeOfDayAt(double t) const;
    const TrackPoint& beforeNewest() const { return track_.points[track_.points.size() - 2]; }
    // Keeps the newest point as it is.
    void seal() { sealed_ = track_.points.size(); }
    // The next point is a release.
    void noteRelease() { track_.released = true; }

    bool recording() const { return recording_; }
    const Track& track() const { return track_; }

private:
    std::uint32_t msSincePress(double t) const;
    void add(std::uint32_t ms, std::int16_t x, std::int16_t y, bool force);

    Track track_;
    std::size_t sealed_ = 0; // points that are never replaced
    double t0_ = 0;
    bool recording_ = false;
};
