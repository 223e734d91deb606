#pragma once
// Best runs: the run behind a stage's best time kept in a file of its own
// (Replays/ beside the settings file), replayed, raced as a ghost beside the
// player's own runs, and shared with friends as a file.
#include "bestrunfile.h"
#include "game_view.h"

#include <QImage>
#include <QPointF>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class Clock;
class Host;
class Records;

class BestRuns {
public:
    // The best runs' own settings: [Replay] Ghost.
    static inline const QString Section = QStringLiteral("Replay");

    BestRuns(Records& records, Host& host, const Clock& clock, RunSigns& signs, std::function<void(Sound)> play,
             QString settingsFolder);

    // Reads whether the ghost is shown.
    void restoreSettings();
    bool ghostShown() const { return ghost_; }
    // Turns the ghost on or off and stores the choice.
    void toggleGhost();

    // The stage's kept run, offered when it belongs to this very picture (a
    // course changed in Tessura since keeps its file but is not offered).
    void loadFor(const QString& stage, const QImage& picture);
    bool haveBest() const { return best_.has_value(); }
    const std::optional<BestRun>& best() const { return best_; }
    std::optional<BestRun>& best() { return best_; }
    // After a new best time: the run just recorded becomes the stage's best run,
    // kept in memory even when its file cannot be written.
    void keep(const QString& stage, const QImage& picture, const Track& track, int hundredths);
    QString pathFor(const QString& stage) const;

    // ---- replay ----
    // Starts showing the best run from its press on, with its red lamp.
    void startReplay(double now);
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
    // The best run's marker runMs after "Go!" of the player's own run.
    std::optional<QPointF> ghostMarker(double runMs) const;

    // ---- sharing ----
    void exportBest(const QString& stage);
    // A friend's run for this stage, kept after the player agrees. It never
    // changes the best time.
    void importRun(const QString& stage, const QImage& picture);

private:
    struct ReplayShow {
        bool active = false;
        double t0 = 0;        // clock reading when the replay began (the recorded press)
        int moment = 0;       // moments shown: 0 red lamp, 1 yellow, 2 green, 3 "Go!", 4 the end
        std::size_t hint = 0; // track index reached, so each frame costs a step
        QPointF marker;
    };

    Records& records_;
    Host& host_;
    const Clock& clock_;
    RunSigns& signs_;
    std::function<void(Sound)> play_;
    QString settingsFolder_;
    std::optional<BestRun> best_;
    ReplayShow show_;
    bool ghost_ = false;
    QSet<QString> refusedTold_; // stages whose best-run file was refused and told so
};
