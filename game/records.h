#pragma once
// The player's records in the settings file: the player's choices, the
// progress of both series and the best time of every stage.
//
// More than one program may write the file (a second copy of the game, an
// editor): before a level or a best time is written, the value stored at that
// moment is read again. A stored level is never lowered and a stored best time
// never raised; a higher level or a better time found there is taken over.
// Play goes on with the records in memory when a write fails (Settings tells it).
#include "course.h"
#include "settings.h"

#include <QString>
#include <functional>
#include <optional>

enum class PointerShape { Stick = 0, Arrow = 1, Cross = 2 };

// The player's choices, as the settings file keeps them; each is stored as
// soon as it is chosen and kept in memory even when it could not be stored.
struct PlayerSettings {
    PointerShape pointer = PointerShape::Stick;
    bool waveSounds = true;   // WAVE sounds, or the beep
    int circleChoice = 2;     // 200, 350, 500 or 1000 circles
    int countSpeedChoice = 2; // fast, a little fast, normal, slow
    bool hiddenMode = false;  // the right button may arm a run
    bool ghost = false;       // the own best run races the player's runs
    bool raceRival = false;   // the rival's run does instead (never both)
    bool showFailure = true;  // where the last run failed is marked

    // Circles of a failure burst (three times as many clear a stage).
    int failureCircles() const;
    // How long each countdown step lasts, in thirtieths of a second.
    int countdownStep() const;
};

class Records {
public:
    explicit Records(Settings& settings);

    // ---- the player's choices ----
    const PlayerSettings& settings() const { return choices_; }
    // Reads every choice; a stored index outside its group takes the default.
    // The four menu choices are stored back as they are used.
    void restoreSettings();
    // Each menu choice is stored as its menu index.
    void choosePointer(int index);
    void chooseSound(int index);
    void chooseCircleCount(int index);
    void chooseCountSpeed(int index);
    void setHiddenMode(bool on);
    // The own ghost and racing the rival exclude each other: turning one on
    // turns the other off.
    void toggleGhost();
    void toggleRaceRival();
    void toggleFailureMark();

    // ---- progress ----
    // Stages cleared in a series: 0 to 4 (old) or 5 (new).
    int level(Series series) const { return series == Series::Old ? oldLevel_ : newLevel_; }
    // The level in memory only, as if earned this session and not yet stored.
    void setLevel(Series series, int level) { levelOf(series) = level; }
    // The levels as stored (anything but a level's code is level 0).
    void restoreProgress();
    // Raises both levels to what the file holds now, if higher.
    void takeOverStoredProgress();
    // Stores a level unless the file holds that level or a higher one, which
    // is then taken over.
    void storeLevel(Series series, int level);
    // Stores a level in the file only (unless it holds that level or a higher
    // one): the level in memory is raised later, by storeLevel.
    void keepLevel(Series series, int level);
    // The stored code of a level (1..4 old, 1..5 new); empty for any other level.
    static QString progressCode(Series series, int level);
    // The level a stored progress value stands for (0 for anything not a code).
    static int levelOfCode(Series series, const QString& stored);

    // ---- best times, in hundredths of a second ----
    // The stage's stored best time; nothing when none is stored (zero or less
    // counts as none, so it cannot stand as an unbeatable record).
    std::optional<int> storedBest(const QString& stage) const;
    struct BestTimeStored {
        bool stored = false; // the file holds this time now
        int best = 0;        // the best time there is now: this one or the file's better one
    };
    // Stores the time unless the file holds the same or a better one. While
    // another program holds the file's lock the write waits in memory and is
    // retried; `stored` is false until it has reached the file.
    BestTimeStored storeBestTime(const QString& stage, int hundredths);
    // Calls then once the stage's best time has reached the file (at once when
    // no write of it waits), with the value stored then.
    void whenBestTimeStored(const QString& stage, std::function<void(const std::optional<QString>&)> then);

private:
    static Setting progressSetting(Series series);
    // Turns a choice on or off; on, it turns the other one off.
    void toggleOneOfTwo(bool& choice, Setting setting, bool& other, Setting otherSetting);
    int& levelOf(Series series) { return series == Series::Old ? oldLevel_ : newLevel_; }

    Settings& settings_;
    PlayerSettings choices_;
    int oldLevel_ = 0, newLevel_ = 0;
};
