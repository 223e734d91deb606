#pragma once
// Best runs on disk: the run behind a stage's best time kept in a file of its
// own (Replays/ beside the settings file), a friend's run kept as the stage's
// rival beside it, every file verified before it is offered, and both shared
// as files (export and import). Replaying and racing them is the player's
// (best_run_player.h).
#include "bestrunfile.h"
#include "prompt.h"
#include "verifier.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <optional>

class BestRunStore {
public:
    // settingsFolder: where Replays/ is made; tell: shows the player a message.
    BestRunStore(QString settingsFolder, TellFunction tell);

    // The folder that holds the settings file, from now on.
    void setFolder(const QString& settingsFolder) { settingsFolder_ = settingsFolder; }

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
    // kept in memory even when its file cannot be written. The run kept, or
    // nothing for a track that is no clear.
    std::optional<BestRun> keep(const QString& stage, const QImage& picture, const Track& track, int hundredths);
    // Writes a kept run's file (once the best time that goes with it is
    // stored); a failure is told.
    void writeBest(const QString& stage, const BestRun& run);
    QString pathFor(const QString& stage) const;
    // The rival's file beside the own best run's: the same name ending "-rival.vxr".
    QString rivalPathFor(const QString& stage) const;

    // ---- sharing ----
    // The name export suggests: "ステージ1 6.29秒.vxr", with what no file system
    // takes in a name left out.
    static QString exportName(const QString& stage, std::uint32_t hundredths);
    // Writes the own best run to the file the player chose, and says so.
    void exportBest(const QString& path);
    // A friend's run for this stage: read and verified. The run and the
    // question to ask before it is kept, or nothing (told why).
    struct Import {
        BestRun run;
        Prompt question;
    };
    std::optional<Import> readImport(const QString& path, const QString& stage, const QImage& picture,
                                     HazardRoutine routine = HazardRoutine::None);
    // Keeps an imported run as the stage's rival run. It never changes the
    // best time or the own best run.
    void keepRival(const QString& stage, BestRun run);

    // A run shared another way (a board's file) checked as an import is: for
    // this stage's very course, a clear, and genuine. The run, or none with
    // the reason in *why.
    std::optional<BestRun> checkShared(const QByteArray& bytes, const QImage& picture, HazardRoutine routine,
                                       QString* why) const;
    // A run being watched that is kept nowhere (one from the board): replays
    // can show it until the stage is loaded again.
    void setWatched(std::optional<BestRun> run) { watched_ = std::move(run); }
    const std::optional<BestRun>& watched() const { return watched_; }

private:
    // Verifies a kept file's run; one that is not genuine is renamed and told.
    std::optional<BestRun> loadVerified(const QString& path, const QString& stage, const QImage& picture,
                                        HazardRoutine routine, Verification::Outcome* outcome);
    void tell(const QString& text, MsgIcon icon = MsgIcon::None) { tell_(message(text, icon)); }
    // A friend's run checked for this stage's course: a clear, and genuine by
    // the verifier (one it cannot verify is refused too). None with *why.
    std::optional<BestRun> checked(std::optional<BestRun> run, const QString& stage, const QImage& picture,
                                   HazardRoutine routine, QString* why, Verification* check) const;

    QString settingsFolder_;
    TellFunction tell_;
    std::optional<BestRun> best_;
    std::optional<BestRun> rival_;
    std::optional<BestRun> watched_;
    Verification::Outcome bestVerified_ = Verification::Outcome::NotVerifiable;
    HazardStart armed_; // the hazards at the last press
    QImage armedShown_;
    QSet<QString> refusedTold_; // best-run files refused and told so
};
