#pragma once
// Best runs on screen: a kept run replayed from its press on (its lamps, "Go!",
// its clock, its pointer and its hazards at their recorded moments), and the
// ghost, the own best run's or the rival's marker racing the player's own run.
// The runs are the store's (best_run_store.h).
#include "best_run_store.h"
#include "run_signs.h"

#include <QPointF>
#include <functional>
#include <optional>

class BestRunPlayer {
public:
    BestRunPlayer(const BestRunStore& store, RunSigns& signs, std::function<void(Sound)> play);

    // The runs a replay can show: the own best run, the rival's, or one from
    // the board being watched (the store's).
    enum class Source { Own, Rival, Watched };
    // Starts showing the best run (or the rival run) from its press on, with its
    // red lamp.
    void startReplay(double now, bool rival = false) { startReplay(now, rival ? Source::Rival : Source::Own); }
    void startReplay(double now, Source source);
    // The run the replay shows.
    const BestRun* replayed() const;
    // The hazards the replay starts from, when the run kept them for `routine`.
    const HazardStart* replayHazards(HazardRoutine routine) const;
    // The next recorded hazard tick the replay has reached by now, if any;
    // each is handed out once.
    const TrackEvent* nextHazardTick(double now);
    void stopReplay();
    bool replaying() const { return show_.active; }
    // How a replay ended: the recorded end, for the game to draw.
    struct ReplayEnd {
        RunEnd how;
        float x, y;      // where the run ended
        QPointF pointer; // the track's last position shown
    };
    // Performs what the replay has reached by now; the recorded end once reached.
    std::optional<ReplayEnd> pollReplay(double now);
    // The replay's marker while it plays.
    std::optional<QPointF> replayMarker() const;

    // Whose run the ghost shows.
    enum class Ghost { None, Own, Rival };
    // The ghost's marker runMs after "Go!" of the player's own run (none while
    // a replay plays).
    std::optional<QPointF> ghostMarker(Ghost whose, double runMs) const;

private:
    struct ReplayShow {
        bool active = false;
        Source source = Source::Own;
        std::size_t event = 0; // recorded events handed out
        double t0 = 0;        // clock reading when the replay began (the recorded press)
        int moment = 0;       // moments shown: 0 red lamp, 1 yellow, 2 green, 3 "Go!", 4 the end
        std::size_t hint = 0; // track index reached, so each frame costs a step
        QPointF marker;
    };

    const BestRunStore& store_;
    RunSigns& signs_;
    std::function<void(Sound)> play_;
    ReplayShow show_;
};
