#include "form1.h"
#include "numbertext.h"

#include <algorithm>

QString Form1::clearDialogLine(const QString& name)
{
    static const struct { const char* name; const char* line; } lines[] = {
        {"旧ステージ1", "ふう、こんなところでは失敗してられないな"},
        {"旧ステージ2", "なかなか厳しかったぜ"},
        {"旧ステージ3", "今までより強いやつ（？）が俺を待ってるぜ"},
        {"旧ステージ4", "前回の大会とはいえ難しい面だな"},
        {"旧ファイナルステージ", "よし、これで第２回も賞金いただき！"},
        {"ステージ1", "まだまだ簡単だな"},
        {"ステージ2", "ここからは気を入れていくかな"},
        {"ステージ3", "後半戦に突入だぁ"},
        {"ステージ4", "残すは後一つ"},
        {"ステージ5", "やっとすべてクリアできた・・かな？"},
        {"ファイナルステージ", "今度こそこれは俺のもんだ"},
    };
    for (const auto& l : lines)
        if (name == QString::fromUtf8(l.name))
            return QString::fromUtf8(l.line);
    return QStringLiteral("よくやりましたね。今度からはベストタイムに挑戦！");
}

void Form1::drawClearBurst(float x, float y)
{
    drawBurst(3 * failCircleCount, x, y, true);
    surface.fillBox(0, 0, ClientWidth, ClientHeight, Black);
    host_.present();
    surface.clear();
    host_.present();
}

void Form1::StageClear(float x, float y)
{
    running = False16;

    // The run's clock starts at "Go!". A goal reached during the countdown (a
    // course whose start touches its goal) is timed from the press instead, so
    // the time is never negative or zero.
    const double from = countingDown ? countdownT0_ : startTime;
    const double elapsed = clock_.now() - from;
    replays.recorder.end(RunEnd::Clear, from + elapsed, x, y);

    drawClearBurst(x, y);

    clearTime = QString::number(elapsed, 'f', 2).toFloat();
    clearTime = std::max(clearTime, 0.01f);

    host_.messageBox(QStringLiteral("ステージクリア！ ") + numberText(clearTime) + QStringLiteral("秒です！"));
    countingDown = False16;
    host_.showClearDialog(clearDialogLine(stageName));

    if (bestTime > clearTime) {
        host_.messageBox(QStringLiteral("ベストタイムを更新しました"));
        bestTime = clearTime;
        profile_.writeString(QStringLiteral("HighScore"), stageName, numberText(bestTime * 100.0f), iniPath);
        Label3[3].text = numberText(clearTime) + QStringLiteral("秒");
        keepBestRun();
    }
    advanceProgress();
}
