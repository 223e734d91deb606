#include "form1.h"
#include "numbertext.h"
#include "stage_table.h"

#include <QStringList>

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

} // namespace

int Form1::levelOfCode(bool oldSeries, const QString& stored)
{
    if (oldSeries) {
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

void Form1::restoreProgress()
{
    for (const bool oldSeries : {true, false})
        seriesLevel(oldSeries) = static_cast<std::int16_t>(levelOfCode(oldSeries, readSetting(levelKey(oldSeries))));
    showProgressInMenus();
}

void Form1::showKeyword(const QString& first, const QString& second)
{
    host_.messageBox(rightButtonRun ? first : second);
}

void Form1::advanceProgress()
{
    const GameStage* stage = gameStage(stageName);
    if (!stage)
        return; // a custom course: no story, no keyword

    auto tellStory = [&] {
        for (const StoryLine& line : stage->story)
            host_.messageBox(QString::fromUtf8(line.text), MsgButtons::Ok,
                             line.info ? MsgIcon::Information : MsgIcon::None);
    };
    const QString right = QString::fromUtf8(stage->keywordRight);
    const QString left = QString::fromUtf8(stage->keywordLeft);

    const BuiltinCourse& course = stage->course();
    if (isFinalStage(course)) {
        tellStory();
        showKeyword(right, left);
        return;
    }

    // Another copy of the game may have gone further meanwhile.
    takeOverStoredProgress();
    // Stage i of a series (menu index i) is cleared for the first time when the
    // series' level is i; that clear raises the level to i + 1 and opens item i + 1.
    const bool old = course.series == Series::Old;
    const bool first = seriesLevel(old) == course.menuIndex;
    if (first)
        tellStory();
    showKeyword(right, left);
    const int next = course.menuIndex + 1;
    if (first)
        storeLevel(old, next); // never lowers what the file holds
    MenuItem& item = old ? mnuSStage[next] : mnuNStage[next];
    item.visible = true;
    item.enabled = true;
}

QString Form1::progressCode(bool oldSeries, int level)
{
    if (oldSeries)
        return level >= 1 && level <= 4 ? QLatin1String(OldCodes[level - 1]) : QString();
    return level >= 1 && level <= 5 ? newCodeText(level) : QString();
}
