#pragma once
// The game: a thin owner of its parts. It takes the window's events (pointer,
// keys, clock ticks, commands and the answers to its prompts), hands each to
// the part it concerns, decides from its own state what may happen, and keeps
// what the window shows (GameView) up to date.
//
//   Run            run/run.h                  arming, countdown, clock, judging the track, the recorder
//   Hazards        hazards/hazards.h          the six moving-hazard routines and their state
//   Settings       settings.h                 every value of the settings file, in one table
//   Records        records.h                  the player's choices, progress, best times
//   BestRunStore   replays/best_run_store.h   best runs on disk: kept, verified, shared
//   BestRunPlayer  replays/best_run_player.h  a best run replayed, the ghost
//   Progression    progression.h              a clear's story, keyword and the next stage
//   Burst          burst.h                    the title, failure and clear bursts, frame by frame
//   Steps          steps.h                    the prompts in order, and what follows each
//   BoardClient    board_client.h             the board: the name, sending best runs, a course's table
//
// A pointer move travels like this: the window's course view maps the event's
// position to a course pixel and calls move(); the game hands it to the Run,
// which judges every pixel of the segment since the last position it saw and
// answers whether the run goes on, cleared or failed; the game then starts the
// clear or failure burst. The window copies view() onto its widgets, repaints
// what changed on the surface, and ticks the burst's frames until it is over,
// when the game queues what follows it (the clear's messages, best time and
// progress) as steps. The window shows their prompts one by one and answers
// each from its event loop: the game never waits and is never called back
// from inside one of its own calls.
//
// Each built-in stage is one row: its name, picture, colours and limit in
// course/course.h (builtinCourses), and what the game adds (hazard routine,
// clear line, story, keywords) in stage_table.cpp.
#include "best_run_player.h"
#include "board_client.h"
#include "best_run_store.h"
#include "burst.h"
#include "game_view.h"
#include "hazards.h"
#include "host.h"
#include "progression.h"
#include "records.h"
#include "run.h"
#include "run_log.h"
#include "settings.h"
#include "sound.h"
#include "steps.h"
#include "surface.h"
#include "view_zoom.h"

#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class Profile;
class Random;

// The clocks the window runs for the game (GameView::clocks says which).
enum class GameClock { Run, Hazards, Countdown, BurstFrame, ReplayFrame, Board };
// The choices of the menus, each a menu index.
enum class Choice { Pointer, Sound, CircleCount, CountSpeed, Zoom };
// The switches of the menus (and the hidden chord's mode).
enum class Toggle { Ghost, RaceRival, FailureMark, HiddenMode };
// What the game shows beside the course when asked.
enum class Dialog { ColourCheck, About, Help, Statistics, BoardTable, BoardSettings };

// The quit question: Yes ends the program.
Prompt quitQuestion();

// The game's parts, for the windows that show them and for tests.
struct GameParts {
    // tell: shows the player a message (after what is queued).
    GameParts(Profile& profile, Clock& clock, Random& random, RunSigns& signs, const std::function<void(Sound)>& play,
              const std::function<void(const QString&)>& tell, const QString& settingsFolder);

    Surface surface; // the game area as shown: background, course picture, drawings
    Steps steps;     // the prompts waiting, and what follows each
    Settings settings;
    Records records;
    Run run;
    Hazards hazards;
    BestRunStore store;
    BestRunPlayer player;
    RunLog runLog;
    ViewZoom zoom;
    Progression progression;
    BoardClient board;
};

class Game {
public:
    static inline const QString AppTitle = QStringLiteral("Zorvak v2.0");

    // settingsFolder: the folder that holds Vexil.ini.
    Game(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, QString settingsFolder);

    // Runs once after the window has been shown: the records, then the title burst.
    void startUp();

    const GameView& view() const { return view_; }
    // How many times the view has been worked out: the same count, the same view.
    std::uint64_t published() const { return published_; }
    // The game area the window paints (it takes the changed rectangle).
    Surface& surface() { return parts_.surface; }
    const Surface& surface() const { return parts_.surface; }
    GameParts& parts() { return parts_; }
    const GameParts& parts() const { return parts_; }

    // ---- the player's input --------------------------------------------------
    // While a burst plays the mouse does nothing, and keys and commands are
    // held: they act once it is over and nothing waits for an answer, in the
    // order given (at most HeldCommandsMost of them).
    static constexpr int HeldCommandsMost = 32;
    void press(MouseButton button, float x, float y);
    void move(float x, float y);
    void release(MouseButton button, float x, float y);
    // After anything that could have taken the button away from the window.
    void checkButtons(HeldButtons held);
    // A key press with the Qt key code and modifiers: F1, F2 and the hidden chord.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A key let go. F2 shows the colour check only while it is held: let go
    // during a burst, its press waiting for the burst's end is dropped.
    void keyUp(int key);
    // One tick of a clock the view asks the window to run.
    void tick(GameClock clock);
    // The answer to the prompt with this serial (the one the view shows).
    void answer(int serial, const Answer& answer);

    // ---- commands ------------------------------------------------------------
    // A stage of a series by its menu index; nothing for a locked one.
    void loadStage(Series series, int index);
    // Loads the picture as the course called `name`.
    void loadCourse(const QString& name, const QImage& picture);
    // Asks for a course picture and loads it.
    void openCourseFile();
    void choose(Choice choice, int index);
    void toggle(Toggle toggle);
    // Replays the own best run or the rival's from a freshly loaded stage.
    void replay(bool rival);
    void exportBestRun();
    void importBestRun();
    void show(Dialog dialog);
    // The quit question; Yes ends the program.
    void confirmQuit();
    // The largest zoom whose window fits the screen the window is on.
    void fitZoom(int largest);

    // ---- the board (game_board.cpp) -------------------------------------------
    // The network the board is reached through, from now on (none: no board).
    void connectBoard(BoardNetwork* network);
    // Sends the loaded stage's own best run to the board (its settings first
    // when there is no board or name yet).
    void sendToBoard();
    // The table window has been closed.
    void closeBoardTable();
    // A run of the table by its name on the board: fetched, verified and kept
    // as the stage's rival (the rival then raced), or replayed.
    void takeBoardRival(const QString& run);
    void replayBoardRun(const QString& run);

private:
    enum class AfterBurst { Title, Failure, Clear, ReplayClear };
    void play(Sound sound);
    void publish();
    // A run is under way past its countdown with a ghost (own or rival) beside it.
    bool ghostFollowsTheRun() const;
    void startBurst(int circles, float x, float y, bool clear, AfterBurst after);
    void drawBurstFrame();
    void finishBurst(AfterBurst after);
    // A failure at (x, y): the failure burst, then the course back as it was.
    // A run's failure (one with its reason; a replay's has none) is written to
    // the run log and marked on the course after the burst.
    void failRun(float x, float y, std::optional<RunOutcome> why = std::nullopt);
    // The goal reached at (x, y): the clear burst, then the clear's messages,
    // the best time and the progress.
    void clearRun(float x, float y);
    // At the goal: the best time, the best run and the next stage's level
    // stored, before the burst; what was kept is told after it.
    void keepClear(int hundredths);
    void keepBestRun(int hundredths);
    void finishClear(int hundredths);
    void tellBestTime(int hundredths);
    void showNewBestTime(int hundredths);
    void apply(const Run::Verdict& verdict);
    bool stopReplayOnInput();
    // During a burst: keeps the command to act after it (true); else false.
    // `key` names the key whose press it is (0 for a menu command).
    bool holdDuringBurst(std::function<void()> command, int key = 0);
    // Runs the commands held during a burst once it is over and no prompt waits.
    void runHeldCommands();
    void hazardClockTick();
    // Starts a replay of the own best, the rival or a watched run on a freshly
    // loaded stage, its hazards as the run found them.
    void startReplay(BestRunPlayer::Source source, std::optional<BestRun> watched = std::nullopt);
    // Draws the replay's recorded hazard ticks it has reached.
    void playReplayHazards();
    void pollReplay();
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
    void toggleHiddenMode();
    void logRun(RunOutcome outcome, float x, float y, std::optional<int> hundredths);
    void showFailureMark();
    void showCommands();
    // The board's settings dialog, with a note and the values it opens with;
    // then runs once they are stored.
    void showBoardSettings(const QString& note, const BoardChoices& values, std::function<void()> then = {});
    // What the board makes the game ask or tell waits until no run is under way.
    void showWhenIdle(Prompt prompt, Steps::Handler onAnswer = {});
    void showIdlePrompts();
    // A run of the table, fetched and checked: then kept or replayed.
    void useBoardRun(const QString& run, bool replay);
    void sendBestRunToBoard(const QString& stage, const BestRun& run, const QImage& picture);
    void showBoardTable();

    Host& host_;
    Clock& clock_;
    Random& random_;
    SoundPlayer& sound_;
    QString settingsFolder_;
    GameView view_;
    std::uint64_t published_ = 0;
    GameParts parts_;
    // The parts under the names the game's own code uses.
    Steps& steps_ = parts_.steps;
    Surface& surface_ = parts_.surface;
    Records& records_ = parts_.records;
    Run& run_ = parts_.run;
    Hazards& hazards_ = parts_.hazards;
    BestRunStore& store_ = parts_.store;
    BestRunPlayer& player_ = parts_.player;

    std::optional<GameView::FailureMark> lastFailure_; // until the next press
    // What the last clear kept at the goal, for its messages.
    struct KeptClear {
        bool newBest = false; // it beat the best time ("ベストタイムを更新しました")
        int best = 0;         // the best time there is now: the clear's, or a better one the file held
        Progression::Cleared progress;
        // What the writes at the goal had to say, shown where the old order put it.
        std::vector<Steps::Held> toldWithBestTime, toldWithProgress;
    } kept_;
    std::optional<Burst> burst_;
    struct HeldCommand {
        int key; // the key pressed, 0 for a menu command
        std::function<void()> run;
    };
    std::deque<HeldCommand> heldCommands_; // given during a burst, in order
    AfterBurst afterBurst_ = AfterBurst::Title;
    HazardRoutine hazard_ = HazardRoutine::None;
    std::vector<std::pair<Prompt, Steps::Handler>> idlePrompts_; // the board's, waiting for the run to end
};
