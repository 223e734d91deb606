#pragma once
// What the game window shows, as plain data: the caption, the pointer shape,
// the side panel's signs and texts, which of the window's clocks run, the
// markers over the course, the prompt to show, and what each command may do
// now. The game brings it up to date at the end of every call; the window
// copies it onto its widgets and touches only what changed. The captions, keys
// and order of the menus are the window's own (app/menu_bar.cpp).
#include "board_client.h"
#include "prompt.h"
#include "records.h"
#include "run_outcome.h"
#include "run_signs.h"

#include <QPointF>
#include <QString>
#include <cstring>
#include <optional>
#include <type_traits>

// What a command of the menus may do now: run (enabled), be offered at all
// (visible), and whether its choice is the one made (checked).
struct CommandState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// The state of every command the game offers, by what it does.
struct GameCommands {
    CommandState oldStages[5], newStages[6];                  // the stages of each series, the final one last
    CommandState sounds[2];                                   // the beep, WAVE sounds
    CommandState circleCounts[4];                             // 200, 350, 500, 1000 circles
    CommandState pointers[3];                                 // the stick, an arrow, a cross
    CommandState countSpeeds[4];                              // fast, a little fast, normal, slow
    CommandState zooms[3];                                    // 1, 2, 3 times
    CommandState replayBestRun, ghost, raceRival, replayRival; // watching and racing best runs
    CommandState exportBestRun, importBestRun;                // sharing them
    CommandState showFailure;                                 // the failure mark
    CommandState boardTable, sendToBoard, boardSettings;      // the board: its table, sending, its settings
    // Compared byte for byte (flags only, no padding): the window compares the
    // whole view after every pointer move.
    bool operator==(const GameCommands& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(std::has_unique_object_representations_v<GameCommands>);

// The clocks the window runs for the game (each calls Game::tick).
struct GameClocks {
    bool run = false;          // the run's clock, 50 ms
    bool hazards = false;      // the moving hazards' clock, 50 ms: only on a stage that has them
    bool countdown = false;    // the countdown's poll, at least 30 times a second
    bool burstFrames = false;  // a burst's frames, 10 ms
    bool replayFrames = false; // a replay's frames, 20 ms
    bool board = false;        // a send to the board waits for its time to be tried again, 1 s
    bool operator==(const GameClocks&) const = default;
};

struct GameView {
    QString caption;
    PointerShape pointer = PointerShape::Stick;
    RunSigns signs;
    QString limitText;                 // beside 制限時間
    bool bestTimeCaptionShown = false; // 最高記録, from the first stage load on
    QString bestTimeText;
    GameClocks clocks;
    // Where the last run failed and why, marked over the course after its
    // burst until the next press (when the player shows it).
    struct FailureMark {
        float x = 0, y = 0;
        RunOutcome why = RunOutcome::Wall;
        bool operator==(const FailureMark&) const = default;
    };
    std::optional<FailureMark> failureMark;
    // The replay's marker while a replay plays; the ghost's beside the player's run.
    std::optional<QPointF> replayMarker, ghostMarker;
    int runsLogged = 0; // runs that have ended this session (the statistics window follows it)
    int zoom = 1;       // the course area and the side panel drawn at this many times their size
    // The prompt to show now (the head of the game's steps); none when nothing waits.
    std::optional<Prompt> prompt;
    GameCommands commands;

    // The loaded stage's best-time key: a built-in stage's name or a course
    // file's full path; empty before the first load.
    QString stage;
    int bestTime = 0;  // the best time shown, in hundredths of a second
    int clearTime = 0; // the last clear's time, in hundredths
    // What the board said last, in short beside the course (a line a thing),
    // and whole; empty while there is nothing to say.
    QString boardStatus, boardStatusDetail;
    // The loaded stage's table on the board, while its window is open.
    BoardTable boardTable;
    // Files beside the settings file: the settings, the help and the run log.
    QString settingsFile, helpFile, runLogFile;
    bool operator==(const GameView&) const = default;
};
