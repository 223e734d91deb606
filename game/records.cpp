/*
 * Keeps the player's choices and the progress levels of both series in memory and mirrors each
 * into Settings. Choices are written as soon as they change, and restoreSettings and
 * restoreProgress read them back. Progress is stored as a per-level code, and levelOfCode maps any
 * stored text back to a level, with unknown text meaning 0. Level and best-time writes go through
 * settings_.update with a lambda that checks the value stored at that moment and returns nothing
 * when it already equals or beats the new one. storeLevel and storeBestTime then read back,
 * through shared_ptr state, what the lambda saw.
 */
#include "records.h"

#include "numbertext.h"
#include "profile.h"
#include "timing.h"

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
    // Pads to six hex digits in capitals, so a value 0xAB would give "0000AB"; level must be 1..5,
    // which progressCode checks before calling.
    return QStringLiteral("%1").arg(NewCodes[level - 1], 6, 16, QLatin1Char('0')).toUpper();
}

QString trimBlanks(QString s)
{
    // Only spaces are stripped, from both ends; a tab or other whitespace stays and keeps the code
    // from matching.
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

} // namespace

int PlayerSettings::failureCircles() const
{
    static constexpr int counts[4] = {200, 350, 500, 1000};
    // circleChoice indexes the table directly: choice 2 gives a burst of 500 circles.
    return counts[circleChoice];
}

int PlayerSettings::countdownStep() const
{
    return timing::CountdownSteps[std::size_t(countSpeedChoice)];
}

Records::Records(Settings& settings) : settings_(settings) {}

// ---- the player's choices ---------------------------------------------------

void Records::choosePointer(int index)
{
    // The value setChoice returns is kept, not index, so memory holds what Settings accepted.
    choices_.pointer = static_cast<PointerShape>(settings_.setChoice(Setting::Pointer, index));
}

void Records::chooseSound(int index)
{
    // Only a returned index of 1 means WAVE sounds; any other means the beep.
    choices_.waveSounds = settings_.setChoice(Setting::Sound, index) == 1;
}

void Records::chooseCircleCount(int index)
{
    choices_.circleChoice = settings_.setChoice(Setting::CircleCount, index);
}

void Records::chooseCountSpeed(int index)
{
    choices_.countSpeedChoice = settings_.setChoice(Setting::CountSpeed, index);
}

void Records::setHiddenMode(bool on)
{
    choices_.hiddenMode = on;
    settings_.setFlag(Setting::HiddenMode, on);
}

void Records::toggleGhost()
{
    toggleOneOfTwo(choices_.ghost, Setting::Ghost, choices_.raceRival, Setting::RaceRival);
}

void Records::toggleRaceRival()
{
    toggleOneOfTwo(choices_.raceRival, Setting::RaceRival, choices_.ghost, Setting::Ghost);
}

void Records::toggleOneOfTwo(bool& choice, Setting setting, bool& other, Setting otherSetting)
{
    choice = !choice;
    settings_.setFlag(setting, choice);
    // Turning a choice off leaves the other alone; turning it on clears the other in memory and in
    // the file, so ghost on while raceRival is on ends with only ghost set.
    if (choice && other) {
        other = false;
        settings_.setFlag(otherSetting, false);
    }
}

void Records::toggleFailureMark()
{
    choices_.showFailure = !choices_.showFailure;
    settings_.setFlag(Setting::ShowFailure, choices_.showFailure);
}

void Records::restoreSettings()
{
    // Going through the choose methods writes each value back, so the file ends up holding
    // whatever setChoice returns.
    choosePointer(settings_.choice(Setting::Pointer));
    chooseSound(settings_.choice(Setting::Sound));
    chooseCircleCount(settings_.choice(Setting::CircleCount));
    chooseCountSpeed(settings_.choice(Setting::CountSpeed));
    // Hidden mode is only ever switched on here; a cleared flag leaves an in-memory true as it
    // was.
    if (settings_.flag(Setting::HiddenMode))
        choices_.hiddenMode = true;
    choices_.ghost = settings_.flag(Setting::Ghost);
    // If the file has both flags set, ghost wins and raceRival is read as off, keeping the two
    // exclusive.
    choices_.raceRival = !choices_.ghost && settings_.flag(Setting::RaceRival);
    choices_.showFailure = settings_.flag(Setting::ShowFailure);
}

// ---- progress -------------------------------------------------------------

Setting Records::progressSetting(Series series)
{
    return series == Series::Old ? Setting::OldSeriesProgress : Setting::NewSeriesProgress;
}

int Records::levelOfCode(Series series, const QString& stored)
{
    if (series == Series::Old) {
        // Old codes must match the first eight characters exactly after trimming; the first
        // matching slot gives the level, 1 to 4.
        const QString code = trimBlanks(stored).left(8);
        for (int k = 1; k <= 4; ++k)
            if (code == QLatin1String(OldCodes[k - 1]))
                return k;
        return 0;
    }
    // New codes are read as a hex number from at most seven characters and compared with each
    // level's number; no match is level 0.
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
        levelOf(series) = levelOfCode(series, settings_.text(progressSetting(series)));
}

void Records::takeOverStoredProgress()
{
    for (const Series series : {Series::Old, Series::New})
        levelOf(series) = std::max(levelOf(series), levelOfCode(series, settings_.text(progressSetting(series))));
}

void Records::keepLevel(Series series, int level)
{
    // Owned by the change, which may be applied again later (see storeLevel).
    settings_.update(progressSetting(series), QString(), [series, level](const std::optional<QString>& now) {
        // The stored text is cut to Settings::LongestValue before decoding; no value is returned
        // when the file already holds level or higher, otherwise level's code, and oldLevel_ and
        // newLevel_ stay untouched.
        return levelOfCode(series, now ? now->left(Settings::LongestValue) : QString()) >= level
                   ? std::nullopt
                   : std::optional<QString>(progressCode(series, level));
    });
}

void Records::storeLevel(Series series, int level)
{
    // The change is kept and applied again later when another program holds the
    // file's lock, so it owns what it uses.
    const auto stored = std::make_shared<int>(0);
    settings_.update(progressSetting(series), QString(), [stored, series, level](const std::optional<QString>& now) {
        *stored = levelOfCode(series, now ? now->left(Settings::LongestValue) : QString());
        return *stored >= level ? std::nullopt : std::optional<QString>(progressCode(series, level));
    });
    // Example: memory at 2, storing 3 while the file holds 4 leaves the file as it is and memory
    // at 4.
    levelOf(series) = std::max({levelOf(series), level, *stored});
}

// ---- best times -------------------------------------------------------------

std::optional<int> Records::storedBest(const QString& stage) const
{
    return storedHundredths(settings_.text(Setting::BestTime, stage));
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
    // The lambda compares against the time stored now, not one held in memory, so a better time
    // written by another program is noticed.
    const bool ok = settings_.update(Setting::BestTime, stage, [found, mine, hundredths](const std::optional<QString>& now) {
        const auto stored = storedHundredths(now);
        // An equal stored time marks unchanged, a smaller one is reported as better, and in both
        // cases the file is left as it is.
        if (stored && *stored <= hundredths) {
            if (*stored < hundredths)
                found->better = stored;
            else
                found->unchanged = true;
            return std::optional<QString>();
        }
        return std::optional<QString>(mine);
    });
    if (found->better)
        return {false, *found->better};
    // Example: file 1200 and storing 1234 gives {false, 1200}; file 1234 and storing 1234 counts
    // as stored unless a write for this stage is still pending.
    return {(ok || found->unchanged) && !settings_.isPending(Setting::BestTime, stage), hundredths};
}

void Records::whenBestTimeStored(const QString& stage, std::function<void(const std::optional<QString>&)> then)
{
    settings_.whenStored(Setting::BestTime, stage, std::move(then));
}
