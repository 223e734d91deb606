/*
 * Plays back a kept BestRun from the store against the clock value the caller passes in, and
 * places the ghost for the player's own run. startReplay resets the ReplayShow state and lights
 * the red lamp. pollReplay, called each frame, lights the later lamps and "Go!", moves the marker,
 * updates the clock text and returns the recorded end once it is reached. nextHazardTick hands out
 * recorded hazard ticks in order. Every query goes through replayed(), which looks the run up in
 * the store again each time.
 */
#include "best_run_player.h"

#include <QString>
#include <cmath>
#include <utility>

namespace {
// "Go!" goes away at the 21st clock tick of a run.
constexpr double GoShownMs = 21 * 50;
} // namespace

BestRunPlayer::BestRunPlayer(const BestRunStore& store, RunSigns& signs, std::function<void(Sound)> play)
    : store_(store), signs_(signs), play_(std::move(play))
{
}

namespace {
const std::optional<BestRun>& runOf(const BestRunStore& store, BestRunPlayer::Source source)
{
    switch (source) {
    case BestRunPlayer::Source::Rival:
        return store.rival();
    case BestRunPlayer::Source::Watched:
        return store.watched();
    case BestRunPlayer::Source::Own:
        break;
    }
    // Own, and any value the switch does not name, falls back to the own best run.
    return store.best();
}
} // namespace

const BestRun* BestRunPlayer::replayed() const
{
    const std::optional<BestRun>& run = runOf(store_, show_.source);
    return run ? &*run : nullptr;
}

const HazardStart* BestRunPlayer::replayHazards(HazardRoutine routine) const
{
    const BestRun* run = replayed();
    if (!show_.active || !run || !run->track.world || routine == HazardRoutine::None
        || run->hazards.routine != routine)
        return nullptr;
    return &run->hazards;
}

const TrackEvent* BestRunPlayer::nextHazardTick(double now)
{
    const BestRun* run = replayed();
    if (!show_.active || !run)
        return nullptr;
    const std::vector<TrackEvent>& events = run->track.events;
    const double ms = (now - show_.t0) * 1000.0;
    // Events up to now are consumed in order and non-tick events are skipped; the loop stops at
    // the first hazard tick, so a caller loops until nullptr to drain one frame's ticks.
    while (show_.event < events.size() && double(events[show_.event].ms) <= ms) {
        const TrackEvent& e = events[show_.event++];
        if (e.kind == TrackEvent::Kind::HazardTick)
            return &e;
    }
    return nullptr;
}

void BestRunPlayer::startReplay(double now, Source source)
{
    const std::optional<BestRun>& run = runOf(store_, source);
    // With no run for source nothing changes, and a replay already showing goes on.
    if (!run)
        return;
    // Resetting show_ restarts moment, event and hint from 0.
    show_ = ReplayShow{};
    show_.active = true;
    show_.source = source;
    show_.t0 = now;
    show_.marker = run->track.positionAt(0);
    // The press: the red lamp, as a run shows it.
    signs_.lightLamp(Lamp::Red, play_);
}

void BestRunPlayer::stopReplay()
{
    if (!show_.active)
        return;
    show_.active = false;
    signs_.lampShown = false;
    signs_.lamp = Lamp::Red;
    signs_.goShown = false;
    signs_.clockText.clear();
}

std::optional<BestRunPlayer::ReplayEnd> BestRunPlayer::pollReplay(double now)
{
    ReplayShow& s = show_;
    const BestRun* run = replayed();
    if (!s.active || !run)
        return std::nullopt;
    const Track& t = run->track;
    const double ms = (now - s.t0) * 1000.0;

    // The lamps and "Go!" at their recorded moments, as a run shows them; a
    // moment the run never reached (it ended during the countdown) is passed over.
    const std::uint32_t at[3] = {t.yellowMs, t.greenMs, t.goMs};
    // A moment never recorded (NoMoment) counts as reached at endMs and is passed without a lamp,
    // so it cannot hold back the later moments.
    while (s.moment < 3 && (at[s.moment] == NoMoment ? double(t.endMs) <= ms : double(at[s.moment]) <= ms)) {
        if (at[s.moment] != NoMoment) {
            if (s.moment < 2)
                signs_.lightLamp(s.moment == 0 ? Lamp::Yellow : Lamp::Green, play_);
            else
                signs_.go(play_, true);
        }
        ++s.moment;
    }

    // Clamping to endMs keeps the marker and clock on the run's last point once the run is over.
    const double shownMs = std::min(ms, double(t.endMs));
    s.hint = t.indexAt(shownMs, s.hint);
    const TrackPoint& p = t.points[s.hint];
    s.marker = QPointF(p.x, p.y);
    if (t.goMs != NoMoment && shownMs >= t.goMs) {
        const double run = shownMs - t.goMs;
        // Whole seconds since the recorded "Go!": 2349 ms shows "2"; "Go!" is hidden from 1050 ms
        // on.
        signs_.clockText = QString::number(static_cast<long long>(std::floor(run / 1000.0)));
        if (run >= GoShownMs)
            signs_.goShown = false;
    }
    if (ms < double(t.endMs))
        return std::nullopt;
    s.active = false;
    // With active false, later polls return nothing, so the end is returned once.
    s.moment = 4;
    return ReplayEnd{t.end, float(t.endX), float(t.endY), s.marker};
}

std::optional<QPointF> BestRunPlayer::replayMarker() const
{
    if (!show_.active)
        return std::nullopt;
    return show_.marker;
}

std::optional<QPointF> BestRunPlayer::ghostMarker(Ghost whose, double runMs) const
{
    const std::optional<BestRun>& run = whose == Ghost::Rival ? store_.rival() : store_.best();
    if (whose == Ghost::None || !run || show_.active)
        return std::nullopt;
    const Track& t = run->track;
    // Without a recorded "Go!" the ghost counts from the track's start; its time is capped at
    // endMs so it stays at its finish.
    const double from = t.goMs == NoMoment ? 0.0 : double(t.goMs);
    return t.positionAt(std::min(from + runMs, double(t.endMs)));
}
