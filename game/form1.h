#pragma once
// Form1, the game's main window as a model: the whole game state as plain
// fields, the window's controls as plain data, and every handler and procedure
// as a member function. It knows nothing of widgets; GameWindow forwards events
// to it and shows what changed. One source file per area:
//   form1.cpp     construction, the menus' first state, reading and writing settings
//   startup.cpp   start-up sequence, intro burst
//   run.cpp       arming, countdown, move / release / clock tests
//   failure.cpp   Failuer and the bursts
//   sounds.cpp    PlayResSound
//   stages.cpp    stage commands, loadCourse, ReadHigh, custom courses
//   clear.cpp     StageClear
//   progress.cpp  restoreProgress, advanceProgress, showKeyword, the progress codes
//   records.cpp   levels and best times merged with what the file holds now;
//                 settings writes and the one message when they fail
//   settings.cpp  the four settings choices
//   dialogs.cpp   keys, colour check, help, about, hidden mode, quitting
//   hazards/      animateHazards and the six hazard routines; hazard_play.h
//                 plays them without a player for the course check
//   replays/      best runs: recording, keeping, replay, ghost, sharing
// Each built-in stage is one row: its name, picture, colours and limit in
// course/course.h (builtinCourses), and what the game adds (hazard routine,
// clear line, story, keywords) in stage_table.cpp, found by the stage name.
// bool16.h holds the 16-bit flags; hazard_state.h the hazards' record.
// The window itself is GameWindow (window.cpp: controls, menus from one table,
// the Host); the dialogs are form3/4/5.cpp; what they share with Tessura (fonts,
// dialog set-up, the colour swatch, the pointer-to-pixel mapping, the sound
// player) is in ui/; where the settings file lives is platform/settings_location.
#include "bool16.h"
#include "clock.h"
#include "colour.h"
#include "hazard_state.h"
#include "host.h"
#include "profile.h"
#include "replays/replays.h"
#include "random.h"
#include "sound.h"
#include "surface.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

struct GameStage;

struct Label {
    QString text;
    bool visible = true;
};

struct ImageControl {
    bool visible = false;
    int lamp = 0; // which Image1 picture it shows: 0 red, 1 yellow, 2 green
};

struct TimerControl {
    bool enabled = false;
};

struct MenuItem {
    QString caption;
    QString shortcut; // as QKeySequence text, "Ctrl+F1"
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    QString tag;
};

enum class MouseButton { Left, Right, Middle };

// The mouse buttons held at a moment, as the window system reports them.
struct HeldButtons {
    bool left = false, middle = false, right = false;
    bool has(MouseButton b) const
    {
        return b == MouseButton::Left ? left : b == MouseButton::Middle ? middle : right;
    }
};

class Form1 {
public:
    static constexpr int ClientWidth = 618;
    static constexpr int ClientHeight = 360;
    static inline const QString AppTitle = QStringLiteral("Zorvak v2.0");
    // The settings file's sections: the player's settings and progress, and
    // the best times (one key per stage name).
    static inline const QString SettingsSection = QStringLiteral("Settei");
    static inline const QString BestTimeSection = QStringLiteral("HighScore");
    // The best runs' own settings (the ghost tick).
    static inline const QString ReplaySection = QStringLiteral("Replay");

    // settingsFolder: the folder that holds Vexil.ini (beside the program when
    // that folder is writable, else the per-user configuration folder).
    Form1(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound,
          QString settingsFolder);

    // ---- game state -------------------------------------------------------
    QString iniPath;
    QString helpFile;
    Bool16 running = False16;
    Bool16 useWavSound = True16;
    Bool16 countingDown = False16;
    Bool16 rightButtonRun = False16;
    Bool16 rightButtonEnabled = False16;
    std::int16_t failCircleCount = 500;
    std::int16_t tickCount = 0;
    std::int16_t oldStageLevel = 0;
    std::int16_t newStageLevel = 0;
    float cursorX = 0;
    float cursorY = 0;
    float timeLimit = 0;
    float bestTime = 0;
    float clearTime = 0;
    // Monotonic clock reading when the run's clock started (not the time of day,
    // so a run across midnight times correctly).
    double startTime = 0;
    Colour startColor = White;
    Colour goalColor = Black;
    Colour pathColor = Black;
    std::int16_t countSpeed = 30;
    HazardState hazardState;

    // The window's Tag: the stage name (empty, a built-in name or a file path).
    QString stageName;
    QString caption = AppTitle;
    // The pointer shape over the client area; the window shows it like every
    // other control.
    PointerShape pointer = PointerShape::Stick;

    // ---- controls ---------------------------------------------------------
    Label Label1{QString(), false};                 // clock
    Label Label2[2] = {{QStringLiteral("Go!"), false}, {QStringLiteral("Go!"), false}};
    Label Label3[4] = {{QStringLiteral("制限時間"), true}, {QString(), true},
                       {QStringLiteral("最高記録"), false}, {QString(), true}};
    ImageControl Image2;
    TimerControl Timer1{false};
    TimerControl Timer2{true};

    MenuItem mnuL1[2], mnuStage[2], mnuSnd, mnuCircle, mnuTec[2], mnuHelp;
    MenuItem mnuSStage[5], mnuNStage[6], mnuFileOpen, mnuQuit;
    MenuItem mnuSound[2], mnuCircleNum[4], mnuK[3], mnuCS[4];
    MenuItem mnuColor, mnuSHelp[2];
    MenuItem mnuRec, mnuReplay[4]; // 記録: replay, ghost, export, import

    // The client area as shown: background, picture, drawings.
    Surface surface{ClientWidth, ClientHeight, Black};

    // ---- start-up (startup.cpp) --------------------------------------------
    // Runs once after the window has been shown.
    void load();
    void drawIntroBurst();

    // ---- run control (run.cpp) ---------------------------------------------
    void mouseDown(MouseButton button, float x, float y);
    void mouseMove(float x, float y);
    void mouseUp(MouseButton button, float x, float y);
    void timer1Tick();
    // The countdown is a state machine: the press arms it, the window polls it
    // (at least 30 times a second while countdownActive()), and each poll performs
    // every step whose time has come.
    bool countdownActive() const { return countdownStep_ != 0; }
    void pollCountdown();
    // After anything that could have taken the button away from the window (a
    // modal dialog or message box, a menu held open, a loss of focus): a run
    // whose button is no longer held ends as if it had been released at the last
    // position the run saw. A hidden-mode right-button run is never ended so.
    void buttonsCheck(HeldButtons held);

    // The judgement of the track from (x0, y0) to (x1, y1): every pixel the
    // straight segment passes through, from the first end on, is tested in
    // order (the first end's own pixel only when the segment stays in it), and
    // the first that decides is where the run ends. Move: the start colour is
    // safe, the path colour after "Go!", the goal colour reaches the goal, any
    // other colour (outside the picture included) is a touch. Release: as Move,
    // but the second end only reaches the goal or not (Safe: off the goal).
    // Tick: the three legend colours are safe. Where the segment passes exactly through a corner
    // the two pixels beside it count together, and a touch on either wins.
    enum class TrackRule { Move, Release, Tick };
    enum class TrackOutcome { Safe, Goal, Touch };
    struct TrackResult {
        TrackOutcome outcome = TrackOutcome::Safe;
        float x = 0, y = 0;   // where it was decided: the pixel, or the second end
        bool atEnd = true;    // decided at the second end's own pixel
    };
    TrackResult judgeTrack(float x0, float y0, float x1, float y1, TrackRule rule) const;

    // ---- failure effect and bursts (failure.cpp) ---------------------------
    void Failuer(float x, float y);
    // count circles with lines from (x, y); with clearSounds, each circle has a
    // one-in-a-hundred chance of the failure sound (the clear burst).
    void drawBurst(int count, double x, double y, bool clearSounds);

    // ---- sounds (sounds.cpp) -----------------------------------------------
    void PlayResSound(std::int16_t index);
    // The beep, or sound `index` when WAV sounds are chosen (callers that test
    // useWavSound themselves).
    void soundOrBeep(std::int16_t index);

    // ---- stages (stages.cpp) ----------------------------------------------
    void mnuSStage_Click(int index);
    void mnuNStage_Click(int index);
    void mnuFileOpen_Click();
    void loadCourse(const QImage& picture);
    void ReadHigh();

    // ---- stage clear (clear.cpp) -------------------------------------------
    void StageClear(float x, float y);
    static QString clearDialogLine(const QString& stageName);

    // ---- progression (progress.cpp) ----------------------------------------
    void restoreProgress();
    void advanceProgress();
    void showKeyword(const QString& first, const QString& second);
    // The stored code of a level (1..4 old, 1..5 new); empty for any other level.
    static QString progressCode(bool oldSeries, int level);
    // The level a stored progress value stands for (0 for anything not a code).
    static int levelOfCode(bool oldSeries, const QString& stored);

    // ---- records shared with other writers of the file (records.cpp) ---------
    // Raise both levels (and the menus) to what the file holds now, if higher.
    void takeOverStoredProgress();
    // Store a level unless the file already holds that level or a higher one,
    // which is then taken over.
    void storeLevel(bool oldSeries, int level);
    // Lower bestTime (and its label) to the stage's stored best, if better.
    void takeOverStoredBest();
    // Store bestTime unless the file holds the same or a better time, which is
    // then taken over.
    void storeBestTime();

    // ---- settings (settings.cpp) -------------------------------------------
    void restoreSettings();
    void chooseCursor(std::int16_t index);
    void chooseSound(std::int16_t index);
    void chooseCircleCount(std::int16_t index);
    void chooseCountSpeed(std::int16_t index);

    // ---- dialogs, keys, quitting (dialogs.cpp) -------------------------------
    // A key press with the Qt key code and modifiers.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void showColorCheck();
    void mnuSHelp_Click(int index);
    void toggleHiddenMode();
    void restoreHiddenMode();
    void confirmQuit();
    // A close request; true lets the window close.
    bool queryClose(bool askedByProgram);

    // ---- hazards (hazards/) --------------------------------------------------
    void animateHazards();
    void PStage4();
    void PFStage();
    void PNStage3();
    void PNStage4();
    void PNStage5();
    void PNStage6();

    // ---- best runs (replays/) --------------------------------------------------
    // The run being recorded, the loaded stage's best run, the replay shown.
    Replays replays;
    void initReplayMenus();
    void restoreReplaySettings();
    void mnuReplay_Click(int index);
    // The loaded stage's best run from its file, when it belongs to this course.
    void loadBestRun();
    // After a new best time: the run just recorded becomes the stage's best run.
    void keepBestRun();
    QString bestRunPath() const;
    void startReplay();
    void stopReplay();
    // Performs what the replay has reached; the window calls it every frame.
    void pollReplay();
    bool replayActive() const { return replays.show.active; }
    // The replay's marker while a replay plays.
    std::optional<QPointF> replayMarker() const;
    // The best run's marker beside the player's own run, from "Go!" on.
    std::optional<QPointF> ghostMarker() const;
    void exportBestRun();
    void importBestRun();
    // The clear burst, drawn and cleared away as a clear shows it.
    void drawClearBurst(float x, float y);

    // Ports, for the window and for tests.
    Host& host() { return host_; }
    Clock& clock() { return clock_; }

    // The colour the run's tests see at (x, y): what is shown there, except that
    // the six course-header pixels count as wall. A header digit in the start
    // colour beside one in the goal colour would otherwise let a run be armed and
    // cleared with a one-pixel move.
    Colour runColourAt(float x, float y) const;

private:
    bool stopReplayOnInput();
    bool reloadStage();
    void updateReplayMenus();
    // The stage table names each stage's routines; hazards/hazard_play.h runs
    // the fixed ticks for the course check.
    friend const std::vector<GameStage>& gameStages();
    // The hazard ticks without the parts that follow the pointer or move at
    // random (stage 5's roaming squares, the tracker disc, the cannon).
    void PNStage5Fixed();
    void PFStageFixed();
    void PNStage6Fixed();

    void finishCountdownStep(int step);
    // The run's colour at a whole pixel, as runColourAt.
    Colour runColourAtPixel(int px, int py) const;
    // Judges the track from the last position the run saw to (x, y), which
    // becomes the last position seen.
    TrackResult followTrack(float x, float y, TrackRule rule);
    void initMenus();
    QString readSetting(const QString& key, int bufferSize = 50) const;
    void writeSetting(const QString& key, const QString& value);
    // Tells the player, once per session, that the settings could not be saved.
    void settingsNotSaved(const QString& why);
    // The settings key that holds a series' progress code.
    static QString levelKey(bool oldSeries);
    std::int16_t& seriesLevel(bool oldSeries);
    void showProgressInMenus();
    void showBestTime();

    Host& host_;
    Profile& profile_;
    Clock& clock_;
    Random& random_;
    SoundPlayer& sound_;
    QString settingsFolder_;

    bool settingsFailureTold_ = false;
    int countdownStep_ = 0; // 0 none; 1 red lamp; 2 yellow; 3 green
    double countdownT0_ = 0;
    // The last position the run has seen (press, moves, release, clock tick)
    // and the button that armed it.
    float trackX_ = 0, trackY_ = 0;
    MouseButton runButton_ = MouseButton::Left;
};
