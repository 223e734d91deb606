#include "records.h"

#include "numbertext.h"
#include "profile.h"

#include <QDir>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Progress codes: one fixed code per level, so that a level cannot be raised by
// writing a plain number into the settings file.
const char* const OldCodes[4] = {"K7QX2MWD", "R4TZ9PHC", "V8NJ3YLE", "B5FW6GUA"};
const int NewCodes[5] = {0x3A9F1C, 0xD4172B, 0x6E02F8, 0xB7C5E3, 0x18DA64};

QString newCodeText(int level)
{
    return QStringLiteral("%1").arg(NewCodes[level - 1], 6, 16, QLatin1Char('0')).toUpper();
}

QString trimBlanks(QString s)
{
    while (s.startsWith(QLatin1Char(' ')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// A stored best time in hundredths; zero or below is no time at all.
std::optional<int> storedHundredths(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    const int v = Profile::leadingInt(*stored);
    return v > 0 ? std::optional<int>(v) : std::nullopt;
}

// A stored menu index; one outside the group, or negative, takes the default.
int choice(int stored, int count, int fallback)
{
    return stored < 0 || stored >= count ? fallback : stored;
}

// Stored integers outside 16 bits were never a valid index.
int narrow(int v)
{
    return v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max() ? -1 : v;
}

const QString CursorKey = QStringLiteral("Cursor");
const QString SoundKey = QStringLiteral("Sound");
const QString CircleKey = QStringLiteral("Circle");
const QString CountSpeedKey = QStringLiteral("CountSpeed");
const QString HiddenModeKey = QStringLiteral("CanUseRightButton");

} // namespace

int PlayerSettings::failureCircles() const
{
    static constexpr int counts[4] = {200, 350, 500, 1000};
    return counts[circleChoice];
}

int PlayerSettings::countdownStep() const
{
    static constexpr int speeds[4] = {18, 24, 30, 40};
    return speeds[countSpeedChoice];
}

Records::Records(Profile& profile, std::function<void(const QString&)> tell)
    : profile_(profile), tell_(std::move(tell))
{
    failureListener_ = profile_.addFailureListener([this](const QString& file, const QString& why) {
        if (file == iniPath_)
            notSaved(why);
    });
}

Records::~Records()
{
    profile_.removeFailureListener(failureListener_);
}

QString Records::readSetting(const QString& key, int bufferSize) const
{
    return profile_.readString(SettingsSection, key, QString(), bufferSize, iniPath_);
}

QString Records::read(const QString& section, const QString& key) const
{
    return profile_.readString(section, key, QString(), 50, iniPath_);
}

bool Records::write(const QString& section, const QString& key, const QString& value)
{
    QString why;
    if (profile_.writeString(section, key, value, iniPath_, &why))
        return true;
    notSaved(why);
    return false;
}

void Records::notSaved(const QString& why)
{
    if (failureTold_)
        return;
    failureTold_ = true;
    tell_(QStringLiteral("設定ファイル「%1」に保存できませんでした。\n%2\n\n"
                         "このまま遊べますが、変えた設定と記録はゲームを終えると失われます。")
              .arg(QDir::toNativeSeparators(iniPath_), why));
}

// ---- settings -------------------------------------------------------------

void Records::choosePointer(int index)
{
    index = choice(index, 3, 0);
    settings_.pointer = static_cast<PointerShape>(index);
    write(SettingsSection, CursorKey, QString::number(index));
}

void Records::chooseSound(int index)
{
    index = choice(index, 2, 1);
    settings_.waveSounds = index == 1;
    write(SettingsSection, SoundKey, QString::number(index));
}

void Records::chooseCircleCount(int index)
{
    settings_.circleChoice = choice(index, 4, 2);
    write(SettingsSection, CircleKey, QString::number(settings_.circleChoice));
}

void Records::chooseCountSpeed(int index)
{
    settings_.countSpeedChoice = choice(index, 4, 2);
    write(SettingsSection, CountSpeedKey, QString::number(settings_.countSpeedChoice));
}

void Records::setHiddenMode(bool on)
{
    settings_.hiddenMode = on;
    write(SettingsSection, HiddenModeKey, on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void Records::restoreSettings()
{
    const auto stored = [&](const QString& key, int def) {
        return narrow(profile_.readInt(SettingsSection, key, def, iniPath_));
    };
    choosePointer(stored(CursorKey, 0));
    chooseSound(stored(SoundKey, 1));
    chooseCircleCount(stored(CircleKey, 2));
    chooseCountSpeed(stored(CountSpeedKey, 2));
    if (readSetting(HiddenModeKey).left(4) == QLatin1String("TRUE"))
        settings_.hiddenMode = true;
}

// ---- progress -------------------------------------------------------------

QString Records::levelKey(Series series)
{
    return series == Series::Old ? QStringLiteral("Cleared") : QStringLiteral("NSCleared");
}

int Records::levelOfCode(Series series, const QString& stored)
{
    if (series == Series::Old) {
        const QString code = trimBlanks(stored).left(8);
        for (int k = 1; k <= 4; ++k)
            if (code == QLatin1String(OldCodes[k - 1]))
                return k;
        return 0;
    }
    const qint64 code = leadingHexValue(trimBlanks(stored).left(7));
    for (int k = 1; k <= 5; ++k)
        if (code == NewCodes[k - 1])
            return k;
    return 0;
}

QString Records::progressCode(Series series, int level)
{
    if (series == Series::Old)
        return level >= 1 && level <= 4 ? QLatin1String(OldCodes[level - 1]) : QString();
    return level >= 1 && level <= 5 ? newCodeText(level) : QString();
}

void Records::restoreProgress()
{
    for (const Series series : {Series::Old, Series::New})
        levelOf(series) = levelOfCode(series, readSetting(levelKey(series)));
}

void Records::takeOverStoredProgress()
{
    for (const Series series : {Series::Old, Series::New})
        levelOf(series) = std::max(levelOf(series), levelOfCode(series, readSetting(levelKey(series))));
}

void Records::storeLevel(Series series, int level)
{
    // The change is kept and applied again later when another program holds the
    // file's lock, so it owns what it uses.
    const auto stored = std::make_shared<int>(0);
    QString why;
    const bool ok = profile_.update(SettingsSection, levelKey(series), iniPath_,
                                    [stored, series, level](const std::optional<QString>& now) {
                                        *stored = levelOfCode(series, now ? now->left(49) : QString());
                                        return *stored >= level ? std::nullopt
                                                                : std::optional<QString>(progressCode(series, level));
                                    },
                                    &why);
    if (!ok)
        notSaved(why);
    levelOf(series) = std::max({levelOf(series), level, *stored});
}

// ---- best times -------------------------------------------------------------

std::optional<int> Records::storedBest(const QString& stage) const
{
    return storedHundredths(profile_.readString(BestTimeSection, stage, QString(), 50, iniPath_));
}

Records::BestTimeStored Records::storeBestTime(const QString& stage, int hundredths)
{
    // Stored as the number's text, " 1234" for 12.34 s.
    const QString mine = numberText(hundredths);
    // Owned by the change, which may be applied again later (see storeLevel).
    struct Found {
        std::optional<int> better;
        bool unchanged = false;
    };
    const auto found = std::make_shared<Found>();
    QString why;
    const bool ok = profile_.update(BestTimeSection, stage, iniPath_,
                                    [found, mine, hundredths](const std::optional<QString>& now) {
        const auto stored = storedHundredths(now);
        if (stored && *stored <= hundredths) {
            if (*stored < hundredths)
                found->better = stored;
            else
                found->unchanged = true;
            return std::optional<QString>();
        }
        return std::optional<QString>(mine);
    }, &why);
    if (!ok)
        notSaved(why);
    if (found->better)
        return {false, *found->better};
    return {(ok || found->unchanged) && !profile_.isPending(BestTimeSection, stage, iniPath_), hundredths};
}

void Records::whenBestTimeStored(const QString& stage, std::function<void(const std::optional<QString>&)> then)
{
    profile_.whenStored(BestTimeSection, stage, iniPath_, std::move(then));
}

void Records::reportUnusableFile()
{
    if (const QString why = profile_.problem(iniPath_); !why.isEmpty())
        notSaved(why);
}
