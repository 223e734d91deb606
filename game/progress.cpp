#include "form1.h"
#include "numbertext.h"

#include <QStringList>
#include <vector>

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

struct Message {
    const char* text;
    bool info = false;
};

enum class Kind { Old, New, Final };

struct StageRow {
    const char* name;
    Kind kind;
    int required;
    std::vector<Message> messages;
    const char* keywordRight;
    const char* keywordLeft;
    int nextItem; // index in the series' menu; -1 none
};

const std::vector<StageRow>& stageTable()
{
    static const std::vector<StageRow> table = {
        {"旧ステージ1", Kind::Old, 0, {{"旧ステージ２へ進めるようになりました"}},
         "キーワードは [ VB ] です", "キーワードは [ VC++ ] です", 1},
        {"旧ステージ2", Kind::Old, 1, {{"旧ステージ３へ進めるようになりました"}},
         "キーワードは [ ACTIVEX ] です", "キーワードは [ DIRECTX ] です", 2},
        {"旧ステージ3", Kind::Old, 2,
         {{"旧ステージ４へ進めるようになりました"}, {"旧ステージとはいえここは気が抜けないぞ"}},
         "キーワードは [ WIN32SDK ] です", "キーワードは [ GAMESDK ] です", 3},
        {"旧ステージ4", Kind::Old, 3,
         {{"主催者：まさか旧時代とはいえ４つのステージをすべてクリアしてしまうとは・・・"},
          {"作者：暇な人もいるもんですね"},
          {"主催者：こうなったら「当時の」最新技術を駆使して（？）つくった・・・"},
          {"主催者：自動追尾システム塔載・・・"},
          {"作者：旧最終ステージに挑戦していただきましょう"},
          {"旧最終ステージがプレイできるようになりました", true}},
         "キーワードは [ 32API ] です", "キーワードは [ MMAPI ] です", 4},
        {"旧ファイナルステージ", Kind::Final, 0,
         {{"主催者：ここまでやってくれるとはな"},
          {"作者：よくクリアできましたね"},
          {"主催者：まったくだよ・・・"},
          {"主催者：この調子なら第2回も賞金は君のものとなるだろう"}},
         "キーワードは [ MSDN ] です", "キーワードは [ MSN ] です", -1},
        {"ステージ1", Kind::New, 0, {{"ステージ２へ進めるようになりました"}},
         "キーワードは [ DATABASE ] です", "キーワードは [ GRID ] です", 1},
        {"ステージ2", Kind::New, 1,
         {{"ステージ３へ進めるようになりました"}, {"主催者：ここからは今までと一味違うぞ"}},
         "キーワードは [ VBX ] です", "キーワードは [ OCX ] です", 2},
        {"ステージ3", Kind::New, 2,
         {{"ステージ４へ進めるようになりました"}, {"主催者：さすが前回優勝者ですな"},
          {"作者：挑戦者も８割がた脱落しましたよ"}},
         "キーワードは [ PRIVATE ] です", "キーワードは [ PUBLIC ] です", 3},
        {"ステージ4", Kind::New, 3,
         {{"ステージ５へ進めるようになりました"}, {"主催者：こ、ここまで来るとは"},
          {"作者：もう挑戦者も数えるほどしかいないな"}, {"主催者：しょうがない、あれを出すか、"}},
         "キーワードは [ SUB ] です", "キーワードは [ FUNCTION ] です", 4},
        {"ステージ5", Kind::New, 4,
         {{"ステージ５までをクリアしました"},
          {"主催者：・・・・・・"},
          {"主催者：ス、ステージ５までクリアしおった"},
          {"作者：もうそろそろあの出番のようだな"},
          {"主催者：そのようだな、よし最後まで残った君のために"},
          {"作者：この最新技術の粋を集めた最強のステージに挑戦してもらおう"},
          {"主催者：最終兵器「プラズマエネルギー粒子放射拡散波動砲」搭載ステージだぁ"},
          {"最終ステージ登場！", true}},
         "キーワードは [ DLL ] です", "キーワードは [ LIB ] です", 5},
        {"ファイナルステージ", Kind::Final, 0,
         {{"すべてのステージをクリアしました"},
          {"主催者：・・・・こ、これは"},
          {"主催者：ファイナルステージまでもクリアしおった"},
          {"作者：もうすごいとしか言えないな"},
          {"主催者：そのようだな、最後まで残った君に"},
          {"作者：賞金を与えましょう"},
          {"「Ｑ」は賞金３００万円を手にし、しばらく遊んだとさ", true},
          {"作者にキーワードと最高記録を教えてね。"}},
         "キーワードは [ VEXIL ] です", "キーワードは [ ZORVAK ] です", -1},
    };
    return table;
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
    oldStageLevel = static_cast<std::int16_t>(levelOfCode(true, readSetting(QStringLiteral("Cleared"))));
    newStageLevel = static_cast<std::int16_t>(levelOfCode(false, readSetting(QStringLiteral("NSCleared"))));
    showProgressInMenus();
}

void Form1::showKeyword(const QString& first, const QString& second)
{
    host_.messageBox(rightButtonRun ? first : second);
}

void Form1::advanceProgress()
{
    const StageRow* row = nullptr;
    for (const auto& r : stageTable())
        if (stageName == QString::fromUtf8(r.name)) {
            row = &r;
            break;
        }
    if (!row)
        return; // a custom course: no story, no keyword

    auto showMessages = [&] {
        for (const auto& m : row->messages)
            host_.messageBox(QString::fromUtf8(m.text), MsgButtons::Ok, m.info ? MsgIcon::Information : MsgIcon::None);
    };
    const QString right = QString::fromUtf8(row->keywordRight);
    const QString left = QString::fromUtf8(row->keywordLeft);

    if (row->kind == Kind::Final) {
        showMessages();
        showKeyword(right, left);
        return;
    }

    // Another copy of the game may have gone further meanwhile.
    takeOverStoredProgress();
    const bool old = row->kind == Kind::Old;
    std::int16_t& level = old ? oldStageLevel : newStageLevel;
    const bool first = level == row->required;
    if (first)
        showMessages();
    showKeyword(right, left);
    if (first)
        storeLevel(old, row->required + 1); // never lowers what the file holds
    MenuItem& item = old ? mnuSStage[row->nextItem] : mnuNStage[row->nextItem];
    item.visible = true;
    item.enabled = true;
}

QString Form1::progressCode(bool oldSeries, int level)
{
    if (oldSeries)
        return level >= 1 && level <= 4 ? QLatin1String(OldCodes[level - 1]) : QString();
    return level >= 1 && level <= 5 ? newCodeText(level) : QString();
}
