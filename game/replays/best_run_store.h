#pragma once
// Best runs: the run behind a stage's best time kept in a file of its own
// (Replays/ beside the settings file), replayed, raced as a ghost beside the
// player's own runs, and shared with friends as a file.
#include "bestrunfile.h"
#include "game_view.h"
#include "verifier.h"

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

    // Reads whether the ghost is shown and whom it races.
    void restoreSettings();
    bool ghostShown() const { return ghost_; }
    // Turns the ghost of the player's own best run on or off and stores the choice.
    void toggleGhost();
    // Whether the ghost races the rival run instead ([Replay] Rival).
    bool racingRival() const { return rivalGhost_; }
    // Turns racing the rival on or off; it and the own ghost exclude each other.
    void toggleRivalGhost();

    // The stage's kept runs (the player's own and the rival), offered when they
    // belong to this very picture (a course changed in Tessura since keeps its
    // files but they are not offered). Each is verified: a run that is not
    // genuine is set aside under another name, with a message.
    void loadFor(const QString& stage, const QImage& picture, HazardRoutine routine = HazardRoutine::None);
    bool haveBest() const { return best_.has_value(); }
    const std::optional<BestRun>& best() const { return best_; }
    std::optional<BestRun>& best() { return best_; }
    bool haveRival() const { return rival_.has_value(); }
    const std::optional<BestRun>& rival() const { return rival_; }
    // How the loaded own best run verified (NotVerifiable: a first-version
    // file of a hazard stage).
    Verification::Outcome bestVerified() const { return bestVerified_; }
    // At a press that armed a run: the hazards as the run finds them.
    void noteArmed(HazardRoutine routine, const HazardState& state, const QImage& shown);
    // After a new best time: the run just recorded becomes the stage's best run,
    // kept in memory even when its file cannot be written.
    void keep(const QString& stage, const QImage& picture, const Track& track, int hundredths);
    QString pathFor(const QString& stage) const;
    // The rival's file beside the own best run's: the same name ending "-rival.vxr".
    QString rivalPathFor(const QString& stage) const;

    // ---- replay ----
    // Starts showing the best run (or the rival run) from its press on, with its
    // red lamp.
    void startReplay(double now, bool rival = false);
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
    // The best run's (or the rival's) marker runMs after "Go!" of the player's own run.
    std::optional<QPointF> ghostMarker(double runMs) const;

    // ---- sharing ----
    // Suggests the stage's name and the time as the file name and says when it
    // has saved.
    void exportBest(const QString& stage);
    // A friend's run for this stage, verified, and kept as the stage's rival run
    // after the player agrees. It never changes the best time or the own best run.
    void importRun(const QString& stage, const QImage& picture, HazardRoutine routine = HazardRoutine::None);
    // The name export suggests: "ステージ1 6.29秒.vxr", with what no file system
    // takes in a name left out.
    static QString exportName(const QString& stage, std::uint32_t hundredths);

private:
    struct ReplayShow {
        bool active = false;
        bool rival = false;
        std::size_t event = 0; // recorded events handed out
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
    // Verifies a kept file's run; one that is not genuine is renamed and told.
    std::optional<BestRun> loadVerified(const QString& path, const QString& stage, const QImage& picture,
                                        HazardRoutine routine, Verification::Outcome* outcome);

    std::optional<BestRun> best_;
    std::optional<BestRun> rival_;
    Verification::Outcome bestVerified_ = Verification::Outcome::NotVerifiable;
    HazardStart armed_; // the hazards at the last press
    QImage armedShown_;
    ReplayShow show_;
    bool ghost_ = false;
    QSet<QString> refusedTold_; // best-run files refused and told so
    bool rivalGhost_ = false;
};
