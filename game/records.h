#pragma once
// The player's records in the settings file: the settings menu choices, the
// progress of both series and the best time of every stage.
//
// More than one program may write the file (a second copy of the game, an
// editor): before a level or a best time is written, the value stored at that
// moment is read again. A stored level is never lowered and a stored best time
// never raised; a higher level or a better time found there is taken over. A
// write that fails is told to the player once per session (with the reason);
// play goes on with the records in memory.
#include "course.h"
#include "game_view.h"

#include <QString>
#include <functional>
#include <optional>

class Profile;

// The settings menu choices, as stored under [Settei].
struct PlayerSettings {
    PointerShape pointer = PointerShape::Stick;
    bool waveSounds = true;   // WAVE sounds, or the beep
    int circleChoice = 2;     // 200, 350, 500 or 1000 circles
    int countSpeedChoice = 2; // fast, a little fast, normal, slow
    bool hiddenMode = false;  // the right button may arm a run

    // Circles of a failure burst (three times as many clear a stage).
    int failureCircles() const;
    // How long each countdown step lasts, in thirtieths of a second.
    int countdownStep() const;
};

class Records {
public:
    static inline const QString SettingsSection = QStringLiteral("Settei");
    static inline const QString BestTimeSection = QStringLiteral("HighScore");

    // tell: shows the player a message (the one about a write that failed).
    Records(Profile& profile, std::function<void(const QString&)> tell);
    ~Records();
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // The settings file used from now on.
    void setFile(const QString& iniPath) { iniPath_ = iniPath; }
    const QString& file() const { return iniPath_; }

    // ---- settings ----
    const PlayerSettings& settings() const { return settings_; }
    // Reads every choice; a stored index outside its group takes the default.
    void restoreSettings();
    // Each choice is stored as its menu index.
    void choosePointer(int index);
    void chooseSound(int index);
    void chooseCircleCount(int index);
    void chooseCountSpeed(int index);
    void setHiddenMode(bool on);
    // A value of another section of the same file ([Replay] and the like).
    QString read(const QString& section, const QString& key) const;
    // False (and told once) when it could not be stored.
    bool write(const QString& section, const QString& key, const QString& value);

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

    // At start-up: a settings file that cannot be used (no regular file,
    // unreadable, too large) is told now, once; play goes on from the defaults.
    void reportUnusableFile();

private:
    QString readSetting(const QString& key, int bufferSize = 50) const;
    void notSaved(const QString& why);
    static QString levelKey(Series series);
    int& levelOf(Series series) { return series == Series::Old ? oldLevel_ : newLevel_; }

    Profile& profile_;
    std::function<void(const QString&)> tell_;
    QString iniPath_;
    PlayerSettings settings_;
    int oldLevel_ = 0, newLevel_ = 0;
    bool failureTold_ = false;
    int failureListener_ = 0; // a write of a large file that failed on its thread is told too
};
