// What the player earned, kept when more than one program writes the settings
// file (a second copy of the game, an editor): before a level or a best time is
// written, the value stored at that moment is read again. A stored level is
// never lowered and a stored best time never raised, and a higher level or a
// better time found there is taken over, menus and side panel included. A write
// that fails is told to the player once per session; play goes on with the
// settings in memory.
#include "form1.h"
#include "numbertext.h"

#include <QDir>

#include <algorithm>
#include <memory>

namespace {

// A stored best time in hundredths; zero or below is no time at all.
std::optional<int> storedHundredths(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    const int v = Profile::leadingInt(*stored);
    return v > 0 ? std::optional<int>(v) : std::nullopt;
}

} // namespace

void Form1::writeSetting(const QString& key, const QString& value)
{
    QString why;
    if (!profile_.writeString(SettingsSection, key, value, iniPath, &why))
        settingsNotSaved(why);
}

void Form1::settingsNotSaved(const QString& why)
{
    if (settingsFailureTold_)
        return;
    settingsFailureTold_ = true;
    host_.messageBox(QStringLiteral("設定ファイル「%1」に保存できませんでした。\n%2\n\n"
                                    "このまま遊べますが、変えた設定と記録はゲームを終えると失われます。")
                         .arg(QDir::toNativeSeparators(iniPath), why));
}

QString Form1::levelKey(bool oldSeries)
{
    return oldSeries ? QStringLiteral("Cleared") : QStringLiteral("NSCleared");
}

std::int16_t& Form1::seriesLevel(bool oldSeries)
{
    return oldSeries ? oldStageLevel : newStageLevel;
}

void Form1::showProgressInMenus()
{
    for (int i = 0; i <= oldStageLevel; ++i)
        mnuSStage[i].enabled = true;
    if (oldStageLevel == 4)
        mnuSStage[4].visible = true;
    for (int i = 0; i <= newStageLevel; ++i)
        mnuNStage[i].enabled = true;
    if (newStageLevel == 5)
        mnuNStage[5].visible = true;
}

void Form1::takeOverStoredProgress()
{
    for (const bool oldSeries : {true, false}) {
        const int stored = levelOfCode(oldSeries, readSetting(levelKey(oldSeries)));
        std::int16_t& level = seriesLevel(oldSeries);
        if (stored > level)
            level = static_cast<std::int16_t>(stored);
    }
    showProgressInMenus();
}

void Form1::storeLevel(bool oldSeries, int level)
{
    // The change is kept and applied again later when another program holds the
    // file's lock, so it owns what it uses.
    const auto stored = std::make_shared<int>(0);
    QString why;
    const bool ok = profile_.update(SettingsSection, levelKey(oldSeries), iniPath,
                                    [stored, oldSeries, level](const std::optional<QString>& now) {
        *stored = levelOfCode(oldSeries, now ? now->left(49) : QString());
        return *stored >= level ? std::nullopt : std::optional<QString>(progressCode(oldSeries, level));
    }, &why);
    if (!ok)
        settingsNotSaved(why);
    std::int16_t& mine = seriesLevel(oldSeries);
    mine = static_cast<std::int16_t>(std::max({int(mine), level, *stored}));
    showProgressInMenus();
}

void Form1::showBestTime()
{
    QString best = numberText(bestTime);
    if (best.startsWith(QLatin1Char(' ')))
        best.remove(0, 1);
    Label3[3].text = best + QStringLiteral("秒");
}

void Form1::takeOverStoredBest()
{
    const auto stored = storedHundredths(profile_.readString(BestTimeSection, stageName, QString(), 50, iniPath));
    if (stored && float(*stored) / 100.0f < bestTime) {
        bestTime = float(*stored) / 100.0f;
        showBestTime();
    }
}

void Form1::storeBestTime()
{
    const QString mine = numberText(bestTime * 100.0f);
    const int mineHundredths = Profile::leadingInt(mine.trimmed());
    const auto better = std::make_shared<std::optional<int>>(); // owned by the change, as above
    QString why;
    const bool ok = profile_.update(BestTimeSection, stageName, iniPath,
                                    [better, mine, mineHundredths](const std::optional<QString>& now) {
        const auto stored = storedHundredths(now);
        if (stored && *stored <= mineHundredths) {
            if (*stored < mineHundredths)
                *better = stored;
            return std::optional<QString>();
        }
        return std::optional<QString>(mine);
    }, &why);
    if (!ok)
        settingsNotSaved(why);
    if (*better) {
        bestTime = float(**better) / 100.0f;
        showBestTime();
    }
}
