#pragma once
// The game: a thin owner of its parts that routes the window's events to them
// and keeps what the window shows (GameView) up to date.
//
//   Run        run.h               arming, countdown, clock, judging the track, the recorder
//   Hazards    hazards/hazards.h   the six moving-hazard routines and their state
//   Records    records.h           settings choices, progress, best times in the settings file
//   BestRuns   replays/best_runs.h keeping, replaying, racing and sharing best runs
//   Burst      burst.h             the title, failure and clear bursts, frame by frame
//
// A pointer move travels like this: GameWindow's course view maps the event's
// position to a course pixel and calls move(); the game hands it to the Run,
// which judges every pixel of the segment since the last position it saw and
// answers whether the run goes on, cleared or failed; the game then starts the
// clear or failure burst. The window copies view() onto its widgets, repaints
// what changed on the surface, and draws the burst's frames on a timer until it
// is over, when the game finishes what follows it (the clear's dialogs, best
// time and progress).
//
// Each built-in stage is one row: its name, picture, colours and limit in
// course/course.h (builtinCourses), and what the game adds (hazard routine,
// clear line, story, keywords) in stage_table.cpp.
#include "burst.h"
#include "game_view.h"
#include "hazards.h"
#include "host.h"
#include "records.h"
#include "best_run_store.h"
#include "run.h"
#include "run_log.h"
#include "sound.h"
#include "surface.h"
#include "view_zoom.h"

#include <QImage>
#include <QString>
#include <optional>

class Clock;
class Profile;
class Random;

class Game {
public:
    static inline const QString AppTitle = QStringLiteral("Zorvak v2.0");
    // Whether the failure mark is shown: [Replay] ShowFailure (0 hides it).
    static inline const QString ShowFailureKey = QStringLiteral("ShowFailure");

    // settingsFolder: the folder that holds Vexil.ini.
    Game(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, QString settingsFolder);

    const GameView& view() const { return view_; }
    // The game area as shown: background, course picture, drawings.
    Surface& surface() { return surface_; }
    const Surface& surface() const { return surface_; }
    Run& run() { return run_; }
    const Run& run() const { return run_; }
    Records& records() { return records_; }
    Hazards& hazards() { return hazards_; }
    BestRuns& bestRuns() { return bestRuns_; }
    const BestRuns& bestRuns() const { return bestRuns_; }
    Host& host() { return host_; }
    Clock& clock() { return clock_; }
    // The loaded stage's best-time key: a built-in stage's name or a course
    // file's full path; empty before the first load.
    const QString& stageName() const { return stageName_; }
    // The best time shown, in hundredths of a second.
    int bestTime() const { return bestTime_; }
    const QString& settingsFile() const { return records_.file(); }
    const QString& helpFile() const { return helpFile_; }

    // Runs once after the window has been shown: the records, then the title burst.
    void startUp();

    // ---- the burst under way -------------------------------------------------
    bool burstPlaying() const { return burst_.has_value(); }
    // Draws the burst's next frame; once it is over, what follows it.
    void drawBurstFrame();

    // ---- pointer, keys and clocks -------------------------------------------
    void press(MouseButton button, float x, float y);
    void move(float x, float y);
    void release(MouseButton button, float x, float y);
    void runClockTick();
    void hazardClockTick();
    // The countdown needs a poll at least 30 times a second while active.
    bool countdownActive() const { return run_.countdownActive(); }
    void pollCountdown();
    // After anything that could have taken the button away from the window.
    void checkButtons(HeldButtons held);
    // A key press with the Qt key code and modifiers: F1, F2 and the hidden chord.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

    // ---- menu commands -------------------------------------------------------
    // A stage of a series by its menu index; nothing for a locked one.
    void loadStage(Series series, int index);
    // A course picture the player chooses.
    void openCourseFile();
    // Loads the picture as the course called `name`.
    void loadCourse(const QString& name, const QImage& picture);
    void choosePointer(int index);
    void chooseSound(int index);
    void chooseCircleCount(int index);
    void chooseCountSpeed(int index);
    void showColourCheck();
    void showHelp();
    void showAbout();
    void toggleHiddenMode();
    void confirmQuit();
    // A close request; true lets the window close.
    bool queryClose(bool askedByProgram);
    void replayBestRun();
    void toggleGhost();
    // The ghost races the rival run; the rival run replayed.
    void toggleRivalGhost();
    void replayRival();
    void exportBestRun();
    void importBestRun();
    // 失敗の場所を表示: shows or hides the failure mark, stored as [Replay] ShowFailure.
    void toggleFailureMark();
    // 成績を表示: the statistics window.
    void showStatistics();
    // Runs.csv beside the settings file.
    const QString& runLogFile() const { return runLog_.file(); }
    // 表示 → 拡大: the zoom of menu index 0 to 2 (1 to 3 times), stored; it is
    // used as far as the window still fits the screen (game_zoom.cpp).
    void chooseZoom(int index);
    // The largest zoom whose window fits the screen the window is on.
    void setLargestZoom(int zoom);
    const ViewZoom& zoom() const { return zoom_; }

    // ---- best runs on screen ---------------------------------------------------
    bool replaying() const { return bestRuns_.replaying(); }
    // Performs what the replay has reached; the window calls it every frame.
    void pollReplay();
    std::optional<QPointF> replayMarker() const { return bestRuns_.replayMarker(); }
    // The best run's marker beside the player's own run, from "Go!" on.
    std::optional<QPointF> ghostMarker() const;

    // ---- how a run ends ----------------------------------------------------------
    // A failure at (x, y): the failure burst, then the course back as it was.
    // A run's failure (one with its reason; a replay's has none) is written to
    // the run log and marked on the course after the burst.
    void failRun(float x, float y, std::optional<RunOutcome> why = std::nullopt);
    // The goal reached at (x, y): the clear burst, then the clear's messages,
    // the best time and the progress.
    void clearRun(float x, float y);
    // The line the stage-clear dialog says for a stage.
    static QString clearDialogLine(const QString& stageName);
    // What a clear of the loaded stage does to the progress: the story of a
    // first clear, the keyword, the next stage opened.
    void advanceProgress();
    // The last clear's time in hundredths.
    int clearTime() const { return clearHundredths_; }
    // A time in seconds as whole hundredths, as it is stored and compared.
    static int hundredthsOf(double seconds);

    // Plays a sound as the settings say: the WAVE sound, or the beep.
    void play(Sound sound);

private:
    enum class AfterBurst { Title, Failure, Clear, ReplayClear };
    void startBurst(int circles, float x, float y, bool clear, AfterBurst after);
    void finishBurst(AfterBurst after);
    void finishClear(int hundredths);
    void showKeyword(const QString& right, const QString& left);
    void apply(const Run::Verdict& verdict);
    bool stopReplayOnInput();
    // Starts a replay of the own best or the rival run on a freshly loaded
    // stage, its hazards as the run found them.
    void startReplay(bool rival);
    // Draws the replay's recorded hazard ticks it has reached.
    void playReplayHazards();
    // Loads the stage again as its own command does (a replay starts from a
    // fresh course); false when its picture can no longer be read.
    bool reloadStage();
    void loadBuiltin(const BuiltinCourse& course);
    bool loadCourseFile(const QString& path);
    // The stage's stored best time, or its limit when none is stored.
    void readBestTime();
    // The side panel and the run as after a stage load.
    void resetPanel();
    void showBestTime();

    void initMenus();
    void showProgressInMenus();
    void showSettingsInMenus();
    void showReplayMenus();
    void logRun(RunOutcome outcome, float x, float y, std::optional<int> hundredths);
    void showFailureMark();
    void showZoomInMenus();

    Host& host_;
    Clock& clock_;
    Random& random_;
    SoundPlayer& sound_;
    QString settingsFolder_;
    QString helpFile_;
    GameView view_;
    Surface surface_;
    Records records_;
    Run run_;
    Hazards hazards_;
    BestRuns bestRuns_;
    RunLog runLog_;
    bool failureMarkOn_ = true;
    std::optional<GameView::FailureMark> lastFailure_; // until the next press
    std::optional<Burst> burst_;
    AfterBurst afterBurst_ = AfterBurst::Title;
    int clearHundredths_ = 0; // the clear being shown

    QString stageName_;
    HazardRoutine hazard_ = HazardRoutine::None;
    int bestTime_ = 0; // hundredths
    ViewZoom zoom_{records_};
};
