/*
 * Maps each Setting to its row in a fixed table and reads or writes that row's value through the
 * Profile, under the row's section and key, in the file set by setFile. Reads convert the stored
 * text or integer according to the row's type and fall back to the row's default on anything out
 * of range, and writes format the value the same way. Every failed write or update, and an
 * unusable file, goes through notSaved, whose flag lets the player hear about it only once per
 * Settings object. The constructor's listener sends failures the Profile reports later for this
 * file into the same path.
 */
#include "settings.h"

#include <QDir>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

using Type = SettingRow::Type;

// The table: every value the game stores, its section, key, type and default.
constexpr SettingRow Table[] = {
    {Setting::OldSeriesProgress, "Settei", "Cleared", Type::Text},
    {Setting::NewSeriesProgress, "Settei", "NSCleared", Type::Text},
    {Setting::Pointer, "Settei", "Cursor", Type::Choice, 0, 3},
    {Setting::Sound, "Settei", "Sound", Type::Choice, 1, 2},
    {Setting::CircleCount, "Settei", "Circle", Type::Choice, 2, 4},
    {Setting::CountSpeed, "Settei", "CountSpeed", Type::Choice, 2, 4},
    {Setting::HiddenMode, "Settei", "CanUseRightButton", Type::Flag, 0},
    {Setting::Ghost, "Replay", "Ghost", Type::Switch, 0},
    {Setting::RaceRival, "Replay", "Rival", Type::Switch, 0},
    {Setting::ShowFailure, "Replay", "ShowFailure", Type::Switch, 1},
    {Setting::Zoom, "View", "Zoom", Type::Number, 1, 3, 1},
    {Setting::BoardAddress, "Board", "Address", Type::Text, 0, 2000},
    {Setting::BoardName, "Board", "Name", Type::Text, 0, 64},
    {Setting::BoardAutoSend, "Board", "AutoSend", Type::Switch, 0},
    {Setting::BestTime, "HighScore", "", Type::Text},
};

// Stored integers outside 16 bits were never a valid index.
int narrow(int v)
{
    // A stored value such as 70000 becomes -1, which validChoice then treats as out of range and
    // replaces with the row's default.
    return v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max() ? -1 : v;
}

} // namespace

Settings::Settings(Profile& profile, std::function<void(const QString&)> tell)
    : profile_(profile), tell_(std::move(tell))
{
    // A write of a large file goes on on a thread of its own; when it fails
    // there it is told as one that failed at once.
    failureListener_ = profile_.addFailureListener([this](const QString& file, const QString& why) {
        // The path is compared when the failure arrives, so failures the Profile reports for other
        // files are ignored.
        if (file == iniPath_)
            notSaved(why);
    });
}

Settings::~Settings()
{
    // The listener's lambda captures this, so it must be removed before the object goes away.
    profile_.removeFailureListener(failureListener_);
}

std::span<const SettingRow> Settings::rows()
{
    return Table;
}

const SettingRow& Settings::row(Setting setting)
{
    // Linear search; each Setting value has exactly one row in the table, so the loop always
    // returns before the end.
    for (const SettingRow& r : Table)
        if (r.setting == setting)
            return r;
    Q_UNREACHABLE();
}

QString Settings::keyOf(const SettingRow& row, const QString& stageKey) const
{
    // A row with an empty key (BestTime) is read and updated under the caller's stage key; setText
    // and write use row.key directly, so such a row changes only through update.
    return *row.key ? QLatin1String(row.key) : stageKey;
}

QString Settings::read(const SettingRow& row, const QString& stageKey) const
{
    // The profile reads through a buffer that holds the text and its end.
    const int longest = row.type == Type::Text && row.count > 0 ? row.count : LongestValue;
    return profile_.readString(QLatin1String(row.section), keyOf(row, stageKey), QString(), longest + 1, iniPath_);
}

int Settings::validChoice(Setting setting, int index)
{
    const SettingRow& r = row(setting);
    // Example for Pointer (count 3, default 0): 2 stays 2, while 3 or -1 gives 0.
    return index < 0 || index >= r.count ? r.byDefault : index;
}

int Settings::choice(Setting setting) const
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Choice);
    // The read integer is the row's default when nothing is stored; narrow and validChoice then
    // bring any other stored number back into the row's range.
    return validChoice(setting, narrow(profile_.readInt(QLatin1String(r.section), QLatin1String(r.key), r.byDefault,
                                                        iniPath_)));
}

bool Settings::flag(Setting setting) const
{
    const SettingRow& r = row(setting);
    const QString stored = read(r);
    // This is a case-sensitive prefix test, so "TRUE" and "TRUEx" are on while "true", "FALSE" or
    // nothing are off, and a Flag row never uses its default.
    if (r.type == Type::Flag)
        return stored.left(4) == QLatin1String("TRUE");
    Q_ASSERT(r.type == Type::Switch);
    if (stored == QLatin1String("1"))
        return true;
    if (stored == QLatin1String("0"))
        return false;
    // Anything other than exactly "1" or "0", including an empty value, gives the default, which
    // is on for ShowFailure.
    return r.byDefault != 0;
}

int Settings::number(Setting setting) const
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Number);
    bool ok = false;
    const int stored = read(r).toInt(&ok);
    // The whole text must parse as an integer: for Zoom (1 to 3, default 1), "2" gives 2, while
    // "4", "2x" or nothing gives 1.
    return ok && stored >= r.least && stored <= r.count ? stored : r.byDefault;
}

QString Settings::text(Setting setting, const QString& stageKey) const
{
    return read(row(setting), stageKey);
}

int Settings::setChoice(Setting setting, int index)
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Choice);
    // The checked index is what gets stored, so CircleCount's setChoice(7) stores and returns 2.
    index = validChoice(setting, index);
    write(r, QString::number(index));
    return index;
}

void Settings::setFlag(Setting setting, bool on)
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Flag || r.type == Type::Switch);
    if (r.type == Type::Flag)
        write(r, on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    else
        write(r, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::setNumber(Setting setting, int value)
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Number);
    // The value is stored as given; number() checks the range only when it is read back.
    write(r, QString::number(value));
}

bool Settings::setText(Setting setting, const QString& value)
{
    const SettingRow& r = row(setting);
    Q_ASSERT(r.type == Type::Text && *r.key);
    return write(r, value);
}

bool Settings::write(const SettingRow& row, const QString& value)
{
    QString why;
    // The Profile fills why when the write fails; the caller gets false, and the player is told
    // only if nothing was told before.
    if (profile_.writeString(QLatin1String(row.section), QLatin1String(row.key), value, iniPath_, &why))
        return true;
    notSaved(why);
    return false;
}

bool Settings::update(Setting setting, const QString& stageKey, const Profile::Change& change)
{
    const SettingRow& r = row(setting);
    QString why;
    // Unlike write, this goes through keyOf, so the per-stage BestTime row can be changed here.
    if (profile_.update(QLatin1String(r.section), keyOf(r, stageKey), iniPath_, change, &why))
        return true;
    notSaved(why);
    return false;
}

bool Settings::isPending(Setting setting, const QString& stageKey) const
{
    const SettingRow& r = row(setting);
    return profile_.isPending(QLatin1String(r.section), keyOf(r, stageKey), iniPath_);
}

void Settings::whenStored(Setting setting, const QString& stageKey,
                          std::function<void(const std::optional<QString>&)> then)
{
    const SettingRow& r = row(setting);
    profile_.whenStored(QLatin1String(r.section), keyOf(r, stageKey), iniPath_, std::move(then));
}

void Settings::notSaved(const QString& why)
{
    // One message per object: once the first failure is told, later failures and a later
    // unusable-file report are dropped.
    if (failureTold_)
        return;
    failureTold_ = true;
    // The message names the file with the platform's separators and adds the Profile's reason.
    tell_(QStringLiteral("設定ファイル「%1」に保存できませんでした。\n%2\n\n"
                         "このまま遊べますが、変えた設定と記録はゲームを終えると失われます。")
              .arg(QDir::toNativeSeparators(iniPath_), why));
}

void Settings::reportUnusableFile()
{
    // An empty problem means the file is usable; a non-empty one uses notSaved's single message,
    // so a write that fails later adds no second message.
    if (const QString why = profile_.problem(iniPath_); !why.isEmpty())
        notSaved(why);
}
