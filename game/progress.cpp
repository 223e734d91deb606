#include "form1.h"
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

// "&H" put ahead of the text and parsed as a number: hexadecimal digits in
// either case, stopping at the first other character; nothing gives 0.
qint64 hexValue(const QString& text)
{
    qint64 v = 0;
    for (const QChar ch : text) {
        const int d = ch.isDigit() && ch.unicode() < 128 ? ch.unicode() - '0'
                    : (ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) ? ch.unicode() - 'a' + 10
                    : (ch >= QLatin1Char('A') && ch <= QLatin1Char('F')) ? ch.unicode() - 'A' + 10
                                                                          : -1;
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

void Form1::restoreProgress()
{
    const QString oldCode = trimBlanks(readSetting(QStringLiteral("Cleared"))).left(8);
    oldStageLevel = 0;
    for (int k = 1; k <= 4; ++k)
        if (oldCode == QLatin1String(OldCodes[k - 1]))
            oldStageLevel = static_cast<std::int16_t>(k);

    const qint64 newCode = hexValue(trimBlanks(readSetting(QStringLiteral("NSCleared"))).left(7));
    newStageLevel = 0;
    for (int k = 1; k <= 5; ++k)
        if (newCode == NewCodes[k - 1])
            newStageLevel = static_cast<std::int16_t>(k);

    for (int i = 0; i <= oldStageLevel; ++i)
        mnuSStage[i].enabled = true;
    if (oldStageLevel == 4)
        mnuSStage[4].visible = true;
    for (int i = 0; i <= newStageLevel; ++i)
        mnuNStage[i].enabled = true;
    if (newStageLevel == 5)
        mnuNStage[5].visible = true;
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

    // Stage i of a series (menu index i) is cleared for the first time when the
    // series' level is i; that clear raises the level to i + 1 and opens item i + 1.
    const bool old = course.series == Series::Old;
    std::int16_t& level = old ? oldStageLevel : newStageLevel;
    const bool first = level == course.menuIndex;
    if (first)
        tellStory();
    showKeyword(right, left);
    const int next = course.menuIndex + 1;
    if (first) {
        if (old)
            writeSetting(QStringLiteral("Cleared"), QLatin1String(OldCodes[next - 1]));
        else
            writeSetting(QStringLiteral("NSCleared"), newCodeText(next));
        level = static_cast<std::int16_t>(next);
    }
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
