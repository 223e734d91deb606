// The menus' first state and the commands behind the settings, help, quitting
// and best-run items.
#include "game.h"

#include "clock.h"

#include <cmath>

namespace {
const QString QuitQuestion = QStringLiteral("Zorvak を終了しますか?");

MenuItem item(const char* caption, const char* shortcut = "", bool enabled = true, bool visible = true,
              bool checked = false)
{
    MenuItem m;
    m.caption = QString::fromUtf8(caption);
    m.shortcut = QString::fromUtf8(shortcut);
    m.enabled = enabled;
    m.visible = visible;
    m.checked = checked;
    return m;
}

// Ticks item `index` of a group, the others unticked.
template <std::size_t N>
void tickOne(MenuItem (&group)[N], int index)
{
    for (std::size_t i = 0; i < N; ++i)
        group[i].checked = int(i) == index;
}
} // namespace

void Game::initMenus()
{
    GameMenus& m = view_.menus;
    m.file = item("ファイル(&F)");
    m.oldSeries = item("旧標準ステージ(&D)");
    m.oldStages[0] = item("ステージ１(&1)", "Ctrl+F1");
    m.oldStages[1] = item("ステージ２(&2)", "Ctrl+F2", false);
    m.oldStages[2] = item("ステージ３(&3)", "Ctrl+F3", false);
    m.oldStages[3] = item("ステージ４(&4)", "Ctrl+F4", false);
    m.oldStages[4] = item("ファイナルステージ(&5)", "Ctrl+F5", false, false);
    m.newSeries = item("新標準ステージ(&N)");
    m.newStages[0] = item("ステージ１(&1)", "Shift+F1");
    m.newStages[1] = item("ステージ２(&2)", "Shift+F2", false);
    m.newStages[2] = item("ステージ３(&3)", "Shift+F3", false);
    m.newStages[3] = item("ステージ４(&4)", "Shift+F4", false);
    m.newStages[4] = item("ステージ５(&5)", "Shift+F5", false);
    m.newStages[5] = item("ファイナルステージ(&6)", "Shift+F6", false, false);
    m.openCourse = item("ファイルを開く(&O)", "Ctrl+O");
    m.quit = item("終了(&Q)", "Ctrl+Q");

    m.settings = item("設定(&S)");
    m.soundMenu = item("サウンド(&M)");
    m.sounds[0] = item("Beep音(&B)", "Ctrl+B");
    m.sounds[1] = item("Wav ファイル(&E)", "Ctrl+E", true, true, true);
    m.circleMenu = item("失敗したとき円を描く回数(&C)");
    m.circleCounts[0] = item("200回(&3)");
    m.circleCounts[1] = item("350回(&5)");
    m.circleCounts[2] = item("500回(&1)", "", true, true, true);
    m.circleCounts[3] = item("1000回(&2)");
    m.pointerMenu = item("カーソル形状(&K)");
    m.pointers[0] = item("Zorvak(&B)", "", true, true, true);
    m.pointers[1] = item("普通の矢印(&Y)");
    m.pointers[2] = item("十字(&J)");
    m.countSpeedMenu = item("カウントスピード(&C)");
    m.countSpeeds[0] = item("速い(&H)");
    m.countSpeeds[1] = item("少し速い(&S)");
    m.countSpeeds[2] = item("普通(&N)", "", true, true, true);
    m.countSpeeds[3] = item("遅い(&O)");

    m.colourCheck = item("色を見る(&C) F2");
    m.viewMenu = item("表示(&V)");
    m.zoomMenu = item("拡大(&Z)");
    m.zooms[0] = item("等倍(&1)", "Ctrl+1", true, true, true);
    m.zooms[1] = item("2倍(&2)", "Ctrl+2");
    m.zooms[2] = item("3倍(&3)", "Ctrl+3");
    m.records = item("記録(&R)");
    m.replayBestRun = item("ベストランを再生(&P)", "Ctrl+R", false);
    m.ghost = item("ゴーストを表示(&G)", "Ctrl+G");
    m.raceRival = item("ライバルと競う(&V)", "", false);
    m.replayRival = item("ライバルの記録を再生(&W)", "", false);
    m.exportBestRun = item("ベストランを書き出す(&X)...", "", false);
    m.importBestRun = item("ベストランを読み込む(&I)...", "", false);
    m.showFailure = item("失敗の場所を表示(&F)", "Ctrl+F", true, true, true);
    m.statistics = item("成績を表示(&S)...", "Ctrl+T");
    m.helpMenu = item("ヘルプ(&H)");
    m.helpContents = item("ヘルプ(&H)");
    m.about = item("このソフトについて(&A)", "Ctrl+A");
}

void Game::showProgressInMenus()
{
    GameMenus& m = view_.menus;
    const int oldLevel = records_.level(Series::Old), newLevel = records_.level(Series::New);
    for (int i = 0; i <= oldLevel && i < 5; ++i)
        m.oldStages[i].enabled = true;
    if (oldLevel == 4)
        m.oldStages[4].visible = true;
    for (int i = 0; i <= newLevel && i < 6; ++i)
        m.newStages[i].enabled = true;
    if (newLevel == 5)
        m.newStages[5].visible = true;
}

void Game::showSettingsInMenus()
{
    const PlayerSettings& s = records_.settings();
    GameMenus& m = view_.menus;
    tickOne(m.pointers, int(s.pointer));
    tickOne(m.sounds, s.waveSounds ? 1 : 0);
    tickOne(m.circleCounts, s.circleChoice);
    tickOne(m.countSpeeds, s.countSpeedChoice);
    view_.pointer = s.pointer;
}

void Game::showReplayMenus()
{
    GameMenus& m = view_.menus;
    m.replayBestRun.enabled = bestRuns_.haveBest();
    m.ghost.checked = bestRuns_.ghostShown();
    m.raceRival.enabled = bestRuns_.haveRival() || bestRuns_.racingRival();
    m.raceRival.checked = bestRuns_.racingRival();
    m.replayRival.enabled = bestRuns_.haveRival();
    m.exportBestRun.enabled = bestRuns_.haveBest();
    m.importBestRun.enabled = !stageName_.isEmpty();
    m.showFailure.checked = failureMarkOn_;
}

// ---- settings ---------------------------------------------------------------

void Game::choosePointer(int index)
{
    records_.choosePointer(index);
    showSettingsInMenus();
}

void Game::chooseSound(int index)
{
    records_.chooseSound(index);
    showSettingsInMenus();
}

void Game::chooseCircleCount(int index)
{
    records_.chooseCircleCount(index);
    showSettingsInMenus();
}

void Game::chooseCountSpeed(int index)
{
    records_.chooseCountSpeed(index);
    showSettingsInMenus();
}

// ---- dialogs, help, quitting --------------------------------------------------------

void Game::showColourCheck()
{
    const RunLegend& legend = run_.legend();
    host_.showColourCheck(legend.start, legend.goal, legend.path);
}

void Game::showHelp()
{
    host_.showHelp();
}

void Game::showAbout()
{
    host_.showAbout(records_.settings().hiddenMode);
}

void Game::toggleHiddenMode()
{
    if (records_.settings().hiddenMode) {
        host_.messageBox(QStringLiteral("裏技は再び封印された。\r\n必要があったらまた開放してほしい。"),
                         MsgButtons::Ok, MsgIcon::Information, QStringLiteral("裏技の封印"));
        records_.setHiddenMode(false);
    } else {
        host_.messageBox(QStringLiteral("裏技は開放されたようだ。\r\n内容が分からなければＱＵＭＯに聞いてみよう。"),
                         MsgButtons::Ok, MsgIcon::Information, QStringLiteral("裏技の開放"));
        records_.setHiddenMode(true);
    }
}

void Game::confirmQuit()
{
    if (host_.messageBox(QuitQuestion, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return;
    host_.closeChooser();
    host_.quit();
}

bool Game::queryClose(bool askedByProgram)
{
    if (askedByProgram)
        return true;
    if (host_.messageBox(QuitQuestion, MsgButtons::YesNo, MsgIcon::None, QString(), true) != MsgResult::Yes)
        return false;
    host_.closeChooser();
    return true;
}

// ---- best runs ------------------------------------------------------------------------

void Game::replayBestRun()
{
    startReplay(false);
}

void Game::replayRival()
{
    startReplay(true);
}

void Game::startReplay(bool rival)
{
    const auto have = [&] { return rival ? bestRuns_.haveRival() : bestRuns_.haveBest(); };
    // A countdown under way plays to its end and would take the lamps over.
    if (burst_ || !have() || run_.countingDown() || stageName_.isEmpty())
        return;
    if (!reloadStage() || !have())
        return;
    bestRuns_.startReplay(clock_.now(), rival);
    // The hazards stand as the run found them at its press.
    if (const HazardStart* start = bestRuns_.replayHazards(hazard_)) {
        hazards_.setState(start->state);
        hazardrecord::show(surface_, *start);
    }
    if (const auto at = bestRuns_.replayMarker())
        run_.setPointer(float(at->x()), float(at->y()));
}

void Game::playReplayHazards()
{
    while (const TrackEvent* tick = bestRuns_.nextHazardTick(clock_.now()))
        hazards_.tick(hazard_, {float(tick->x), float(tick->y), true, run_.legend().path},
                      Hazards::seeded(hazard_) ? std::optional<std::uint32_t>(tick->seed) : std::nullopt);
}

void Game::pollReplay()
{
    if (!bestRuns_.replaying())
        return;
    if (bestRuns_.replayHazards(hazard_))
        playReplayHazards();
    const auto end = bestRuns_.pollReplay(clock_.now());
    // The hazards see the replay's marker as the pointer.
    const std::optional<QPointF> at = end ? std::optional<QPointF>(end->pointer) : bestRuns_.replayMarker();
    if (at)
        run_.setPointer(float(at->x()), float(at->y()));
    if (!end)
        return;
    // The recorded end, drawn as the game draws it.
    if (end->how == RunEnd::Clear)
        startBurst(3 * records_.settings().failureCircles(), end->x, end->y, true, AfterBurst::ReplayClear);
    else
        failRun(end->x, end->y);
}

std::optional<QPointF> Game::ghostMarker() const
{
    if (!run_.armed() || run_.countingDown())
        return std::nullopt;
    // The ghost steps with the run's clock ticks (50 ms), so the window repaints
    // it once per tick whichever timer's event comes first.
    const double runMs = std::floor((clock_.now() - run_.goTime()) * 20.0) * 50.0;
    return bestRuns_.ghostMarker(runMs);
}

void Game::toggleGhost()
{
    bestRuns_.toggleGhost();
    showReplayMenus();
}

void Game::toggleRivalGhost()
{
    if (!view_.menus.raceRival.enabled)
        return;
    bestRuns_.toggleRivalGhost();
    showReplayMenus();
}

void Game::exportBestRun()
{
    if (view_.menus.exportBestRun.enabled)
        bestRuns_.exportBest(stageName_);
}

void Game::importBestRun()
{
    if (!view_.menus.importBestRun.enabled)
        return;
    bestRuns_.importRun(stageName_, surface_.picture(), hazard_);
    showReplayMenus();
}

// ---- practice --------------------------------------------------------------------------

void Game::toggleFailureMark()
{
    failureMarkOn_ = !failureMarkOn_;
    records_.write(BestRuns::Section, ShowFailureKey, failureMarkOn_ ? QStringLiteral("1") : QStringLiteral("0"));
    showFailureMark();
    showReplayMenus();
}

void Game::showStatistics()
{
    host_.showStatistics();
}
