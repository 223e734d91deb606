#include "form1.h"
#include "numbertext.h"
#include "stage_table.h"

#include <algorithm>

QString Form1::clearDialogLine(const QString& name)
{
    if (const GameStage* stage = gameStage(name))
        return QString::fromUtf8(stage->clearLine);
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
        profile_.writeString(BestTimeSection, stageName, numberText(bestTime * 100.0f), iniPath);
        Label3[3].text = numberText(clearTime) + QStringLiteral("秒");
        keepBestRun();
    }
    advanceProgress();
}
