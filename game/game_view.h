#pragma once
// What the game window shows, as plain data: the caption, the pointer shape,
// the side panel's signs and texts, which clocks run, and every menu item. The
// game keeps it up to date; the window copies it onto its widgets after each
// event and touches only what changed.
#include "run_outcome.h"
#include "sounds.h"

#include <QString>
#include <functional>
#include <optional>

enum class PointerShape { Stick = 0, Arrow = 1, Cross = 2 };

struct MenuItem {
    QString caption;
    QString shortcut; // as QKeySequence text, "Ctrl+F1"
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// The menu bar, item by item, in the order the bar shows them.
struct GameMenus {
    MenuItem file;                    // ファイル
    MenuItem oldSeries, oldStages[5]; // 旧標準ステージ and its stages, the final one last
    MenuItem newSeries, newStages[6]; // 新標準ステージ and its stages, the final one last
    MenuItem openCourse, quit;
    MenuItem settings;                // 設定
    MenuItem soundMenu, sounds[2];    // beep, WAVE sounds
    MenuItem circleMenu, circleCounts[4]; // 200, 350, 500, 1000 circles
    MenuItem pointerMenu, pointers[3];    // the stick, an arrow, a cross
    MenuItem countSpeedMenu, countSpeeds[4]; // fast, a little fast, normal, slow
    MenuItem colourCheck;             // 色を見る
    MenuItem viewMenu, zoomMenu, zooms[3]; // 表示 → 拡大 → 1, 2, 3 times
    MenuItem records;                 // 記録
    MenuItem replayBestRun, ghost, exportBestRun, importBestRun;
    MenuItem showFailure, statistics; // 失敗の場所を表示, 成績を表示
    MenuItem raceRival, replayRival; // ライバルと競う, ライバルの記録を再生
    MenuItem helpMenu, helpContents, about;
};

enum class Lamp { Red = 0, Yellow = 1, Green = 2 };

// The side panel's signs of a run (or of a replay showing one): the clock, the
// three lamps of the countdown and "Go!".
struct RunSigns {
    QString clockText;
    bool clockShown = false;
    bool lampShown = false;
    Lamp lamp = Lamp::Red;
    bool goShown = false;
    bool clockRunning = false; // the run's 50 ms clock ticks

    // A countdown lamp lights with its sound; the clock shows 0 from the red one on.
    void lightLamp(Lamp which, const std::function<void(Sound)>& play)
    {
        lampShown = true;
        play(Sound::Lamp);
        lamp = which;
        if (which != Lamp::Green)
            clockText = QStringLiteral("0");
    }
    // The lamps go out with the "Go!" sound; the sign shows only for a run
    // (or a replay) still under way.
    void go(const std::function<void(Sound)>& play, bool showSign)
    {
        lampShown = false;
        lamp = Lamp::Red;
        play(Sound::Go);
        if (showSign)
            goShown = true;
    }
    // Everything of a run taken off the panel, its clock stopped.
    void clearRun()
    {
        clockRunning = false;
        clockText.clear();
        goShown = false;
        lampShown = false;
    }
};

struct GameView {
    QString caption;
    PointerShape pointer = PointerShape::Stick;
    RunSigns signs;
    QString limitText;            // beside 制限時間
    bool bestTimeCaptionShown = false; // 最高記録, from the first stage load on
    QString bestTimeText;
    bool hazardClockOn = true;    // the 50 ms clock of the moving hazards
    // Where the last run failed and why, marked over the course after its
    // burst until the next press (when the player shows it).
    struct FailureMark {
        float x = 0, y = 0;
        RunOutcome why = RunOutcome::Wall;
        bool operator==(const FailureMark&) const = default;
    };
    std::optional<FailureMark> failureMark;
    int runsLogged = 0; // runs that have ended this session (the statistics window follows it)
    int zoom = 1;                 // the course area and the side panel drawn at this many times their size
    GameMenus menus;
};
