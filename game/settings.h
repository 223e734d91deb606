#pragma once
// Everything the game keeps in its settings file (Vexil.ini), in one table:
// each row is a section, a key, how the value is stored and what it is when
// the file has none. The rest of the game reads and writes these values only
// through the typed accessors below, by the row's name; no other file spells a
// section or a key.
//
// A write that fails is told to the player once per session (with the reason);
// play goes on with what is in memory. More than one program may write the
// file: a value that must merge with what another copy stored (progress, best
// times) is written with update(), which sees the value stored at that moment.
#include "profile.h"

#include <QString>
#include <functional>
#include <optional>
#include <span>

enum class Setting {
    OldSeriesProgress, // the old series' progress code
    NewSeriesProgress, // the new series' progress code
    Pointer,           // 0 the stick, 1 an arrow, 2 a cross
    Sound,             // 0 the beep, 1 WAVE sounds
    CircleCount,       // circles of a failure: 200, 350, 500, 1000
    CountSpeed,        // the countdown: fast, a little fast, normal, slow
    HiddenMode,        // the right button may arm a run
    Ghost,             // the own best run's ghost races the player's runs
    RaceRival,         // the rival's run races them instead
    ShowFailure,       // where the last run failed is marked on the course
    Zoom,              // the window drawn at 1, 2 or 3 times its size
    BoardAddress,      // the board's address (http or https); empty: no board
    BoardName,         // the player's name on the board
    BoardAutoSend,     // every new best run is sent to the board as it is kept
    BestTime,          // one key per stage (its best-time key): hundredths of a second
};

struct SettingRow {
    enum class Type {
        Text,   // the value as stored, at most `count` characters (0: LongestValue)
        Choice, // a menu index 0 .. count - 1, read as its leading integer; any other is the default
        Flag,   // "TRUE" or "FALSE"; on when the value begins with "TRUE"
        Switch, // "1" or "0"; anything else is the default
        Number, // an integer from `least` to `count`, the whole value; any other is the default
    };
    Setting setting;
    const char* section;
    const char* key; // empty: one key per stage, the stage's best-time key
    Type type;
    int byDefault = 0; // Choice, Flag, Switch (0 off, 1 on), Number
    int count = 0;     // Choice: the items; Number: the largest value; Text: the longest value read
    int least = 0;     // Number: the smallest value
};

class Settings {
public:
    // The longest value the game reads back: a longer one is read as its first
    // 49 characters, as the game always has.
    static constexpr int LongestValue = 49;

    // tell: shows the player a message (the one about a write that failed).
    Settings(Profile& profile, std::function<void(const QString&)> tell);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Every row, in the order above.
    static std::span<const SettingRow> rows();
    static const SettingRow& row(Setting setting);

    // The settings file used from now on.
    void setFile(const QString& iniPath) { iniPath_ = iniPath; }
    const QString& file() const { return iniPath_; }

    // Typed reads; each gives the row's default when the file holds nothing usable.
    int choice(Setting setting) const;
    bool flag(Setting setting) const;
    int number(Setting setting) const;
    // The stored text (empty when there is none); stageKey for a row of one key per stage.
    QString text(Setting setting, const QString& stageKey = QString()) const;

    // A menu index of a Choice row as it is used: the index, or the row's
    // default when it is outside the row's items.
    static int validChoice(Setting setting, int index);

    // Typed writes; each is told once when the value could not be stored.
    // setChoice stores validChoice(index) and returns it.
    int setChoice(Setting setting, int index);
    void setFlag(Setting setting, bool on);
    void setNumber(Setting setting, int value);
    // Stores a Text row's value; false (told once) when it could not be stored.
    bool setText(Setting setting, const QString& value);
    // A read-change-write of the value under the file's lock (Profile::update).
    bool update(Setting setting, const QString& stageKey, const Profile::Change& change);
    // Whether a write of the value waits for another program's lock.
    bool isPending(Setting setting, const QString& stageKey) const;
    // Calls then once the value has reached the file, with the value stored then.
    void whenStored(Setting setting, const QString& stageKey,
                    std::function<void(const std::optional<QString>&)> then);

    // At start-up: a settings file that cannot be used (no regular file,
    // unreadable, too large) is told now, once; play goes on from the defaults.
    void reportUnusableFile();

private:
    QString keyOf(const SettingRow& row, const QString& stageKey) const;
    QString read(const SettingRow& row, const QString& stageKey = QString()) const;
    bool write(const SettingRow& row, const QString& value);
    void notSaved(const QString& why);

    Profile& profile_;
    std::function<void(const QString&)> tell_;
    QString iniPath_;
    bool failureTold_ = false;
    int failureListener_ = 0;
};
