#include "game.h"

#include "atomic_write.h"
#include "clock.h"
#include "numbertext.h"
#include "picture.h"
#include "random.h"
#include "settings_location.h"
#include "stage_table.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The hidden chord: this letter with exactly Shift, Ctrl and Alt held.
constexpr int HiddenChordKey = Qt::Key_Z;
// Circles of the title burst, drawn from the middle of the course.
constexpr int TitleCircles = 500;
// The time as the panel shows it: " 12.34秒" (the number's text keeps its blank).
QString secondsLabel(int hundredths)
{
    return numberText(hundredths / 100.0) + QStringLiteral("秒");
}
} // namespace

Game::Game(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, QString settingsFolder)
    : host_(host), clock_(clock), random_(random), sound_(sound), settingsFolder_(std::move(settingsFolder)),
      surface_(GameAreaWidth, GameAreaHeight, Black),
      records_(profile, [this](const QString& text) { host_.messageBox(text); }),
      run_(surface_, clock, view_.signs, [this](Sound s) { play(s); }),
      hazards_(surface_, random, clock, [this](Sound s) { play(s); }),
      bestRuns_(records_, host, clock, view_.signs, [this](Sound s) { play(s); }, settingsFolder_),
      runLog_([this](const QString& text) { host_.messageBox(text); })
{
    view_.caption = AppTitle;
    initMenus();
    // The window's picture at start is the title picture.
    surface_.setPicture(QImage(QStringLiteral(":/pictures/title.bmp")));
}

void Game::play(Sound which)
{
    if (!records_.settings().waveSounds) {
        sound_.beep();
        return;
    }
    // Loaded anew on every call and handed over from memory.
    QFile resource(QStringLiteral(":/sounds/%1.wav").arg(int(which)));
    if (!resource.open(QIODevice::ReadOnly))
        return;
    sound_.play(resource.readAll());
}

int Game::hundredthsOf(double seconds)
{
    return static_cast<int>(std::llround(seconds * 100.0));
}

// ---- start-up -----------------------------------------------------------------

void Game::startUp()
{
    // The window is on screen with its title picture before this runs.
    RunLegend legend = run_.legend();
    legend.start = White;
    run_.setLegend(legend);

    QString ini = settingsFolder_;
    if (!ini.endsWith(QLatin1Char('/')))
        ini += QLatin1Char('/');
    ini += SettingsFileName;
    // Temporary copies a write left behind when the game was killed during it.
    removeStrayCopies(ini);
    helpFile_ = ini.left(ini.size() - 4) + QStringLiteral(".hlp");
    records_.setFile(ini);
    const QString runLog = ini.left(ini.size() - SettingsFileName.size()) + RunLog::FileName;
    removeStrayCopies(runLog);
    runLog_.setFile(runLog, ini + QStringLiteral(".lock"));

    records_.restoreProgress();
    showProgressInMenus();
    records_.restoreSettings();
    showSettingsInMenus();
    bestRuns_.restoreSettings();
    failureMarkOn_ = records_.read(BestRuns::Section, ShowFailureKey) != QLatin1String("0");
    showReplayMenus();
    zoom_.restore();
    showZoomInMenus();

    startBurst(TitleCircles, 300, 180, false, AfterBurst::Title);
}

// ---- bursts -------------------------------------------------------------------

void Game::startBurst(int circles, float x, float y, bool clear, AfterBurst after)
{
    // The title burst ends on the picture; a failure's and a clear's on black.
    burst_.emplace(circles, x, y, clear, after != AfterBurst::Title);
    afterBurst_ = after;
}

void Game::drawBurstFrame()
{
    if (!burst_)
        return;
    burst_->drawFrame(surface_, random_, [this](Sound s) { play(s); });
    if (!burst_->over())
        return;
    burst_.reset();
    finishBurst(afterBurst_);
}

void Game::finishBurst(AfterBurst after)
{
    switch (after) {
    case AfterBurst::Title:
        surface_.clear();
        view_.caption = AppTitle;
        play(Sound::Burst);
        records_.reportUnusableFile();
        break;
    case AfterBurst::Failure:
        play(Sound::Burst);
        surface_.clear();
        showFailureMark();
        break;
    case AfterBurst::Clear:
        surface_.clear();
        finishClear(clearHundredths_);
        break;
    case AfterBurst::ReplayClear:
        surface_.clear();
        break;
    }
}

// ---- how a run ends ---------------------------------------------------------------

void Game::failRun(float x, float y, std::optional<RunOutcome> why)
{
    // Its time from "Go!"; none for a run that ended during the countdown.
    const std::optional<int> hundredths =
        run_.countingDown() ? std::nullopt : std::optional<int>(std::max(hundredthsOf(run_.elapsed()), 0));
    run_.stop();
    run_.recorder().end(RunEnd::Failure, clock_.now(), x, y);
    if (why) {
        lastFailure_ = GameView::FailureMark{x, y, *why};
        logRun(*why, x, y, hundredths);
    }
    view_.signs.clearRun();
    startBurst(records_.settings().failureCircles(), x, y, false, AfterBurst::Failure);
}

void Game::clearRun(float x, float y)
{
    run_.stop();
    const double elapsed = run_.elapsed();
    // A countdown still under way no longer counts (its lamps play on).
    run_.endCountdownCount();
    run_.recorder().end(RunEnd::Clear, clock_.now(), x, y);
    clearHundredths_ = std::max(hundredthsOf(elapsed), 1);
    logRun(RunOutcome::Clear, x, y, clearHundredths_);
    startBurst(3 * records_.settings().failureCircles(), x, y, true, AfterBurst::Clear);
}

void Game::logRun(RunOutcome outcome, float x, float y, std::optional<int> hundredths)
{
    // Where it ended, as a pixel (a pointer far outside the window is held at the edge of what the log keeps).
    const auto pixel = [](float v) { return std::clamp(Surface::pix(v), -32768, 32767); };
    runLog_.append({QDateTime::currentDateTime(), stageName_, outcome, hundredths, pixel(x), pixel(y)});
    ++view_.runsLogged;
}

void Game::showFailureMark()
{
    view_.failureMark = failureMarkOn_ && !burst_ ? lastFailure_ : std::nullopt;
}

QString Game::clearDialogLine(const QString& name)
{
    if (const GameStage* stage = gameStage(name))
        return QString::fromUtf8(stage->clearLine);
    return QStringLiteral("よくやりましたね。今度からはベストタイムに挑戦！");
}

void Game::finishClear(int hundredths)
{
    host_.messageBox(QStringLiteral("ステージクリア！ ") + numberText(hundredths / 100.0) + QStringLiteral("秒です！"));
    host_.showClearDialog(clearDialogLine(stageName_));

    // Another copy of the game may have stored a better time meanwhile.
    if (const auto stored = records_.storedBest(stageName_); stored && *stored < bestTime_) {
        bestTime_ = *stored;
        showBestTime();
    }
    if (bestTime_ > hundredths) {
        host_.messageBox(QStringLiteral("ベストタイムを更新しました"));
        bestTime_ = hundredths;
        view_.bestTimeText = secondsLabel(hundredths);
        // Never raises what the file holds; a better time found there is shown.
        const Records::BestTimeStored result = records_.storeBestTime(stageName_, hundredths);
        if (result.best != hundredths) {
            bestTime_ = result.best;
            showBestTime();
        } else {
            bestRuns_.keep(stageName_, surface_.picture(), run_.recorder().track(), hundredths);
            showReplayMenus();
        }
    }
    advanceProgress();
}

void Game::showKeyword(const QString& right, const QString& left)
{
    host_.messageBox(run_.rightButtonRun() ? right : left);
}

void Game::advanceProgress()
{
    const GameStage* stage = gameStage(stageName_);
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
    records_.takeOverStoredProgress();
    showProgressInMenus();
    // Stage i of a series (menu index i) is cleared for the first time when the
    // series' level is i; that clear raises the level to i + 1 and opens item i + 1.
    const bool first = records_.level(course.series) == course.menuIndex;
    if (first)
        tellStory();
    showKeyword(right, left);
    const int next = course.menuIndex + 1;
    if (first) {
        records_.storeLevel(course.series, next); // never lowers what the file holds
        showProgressInMenus();
    }
    MenuItem& item = course.series == Series::Old ? view_.menus.oldStages[next] : view_.menus.newStages[next];
    item.visible = true;
    item.enabled = true;
}

// ---- pointer, keys, clocks ------------------------------------------------------------

void Game::apply(const Run::Verdict& verdict)
{
    if (verdict.kind == Run::Verdict::Kind::Clear)
        clearRun(verdict.x, verdict.y);
    else if (verdict.kind == Run::Verdict::Kind::Failure)
        failRun(verdict.x, verdict.y, verdict.why);
}

bool Game::stopReplayOnInput()
{
    if (!bestRuns_.replaying())
        return false;
    bestRuns_.stopReplay();
    return true;
}

void Game::press(MouseButton button, float x, float y)
{
    // Nothing starts a run while a burst is drawn.
    if (burst_ || stopReplayOnInput())
        return;
    // The last failure's mark goes at the next press.
    lastFailure_.reset();
    showFailureMark();
    if (button == MouseButton::Right && !records_.settings().hiddenMode)
        return;
    if (run_.press(button, x, y, records_.settings().countdownStep()))
        bestRuns_.noteArmed(hazard_, hazards_.state(), surface_.image());
}

void Game::move(float x, float y)
{
    // The replay's marker is the pointer while it plays.
    if (burst_ || bestRuns_.replaying())
        return;
    apply(run_.move(x, y));
}

void Game::release(MouseButton button, float x, float y)
{
    if (burst_)
        return;
    apply(run_.release(button, x, y));
}

void Game::runClockTick()
{
    apply(run_.clockTick());
}

void Game::hazardClockTick()
{
    // The hazards stand still while a burst is drawn.
    if (burst_ || hazard_ == HazardRoutine::None)
        return;
    // A replay that kept its hazards draws those instead of the live ones.
    if (bestRuns_.replayHazards(hazard_)) {
        playReplayHazards();
        return;
    }
    hazards_.tick(hazard_, {run_.pointerX(), run_.pointerY(), run_.armed(), run_.legend().path});
    run_.recorder().event(TrackEvent::Kind::HazardTick, clock_.now(), hazards_.lastSeed(), run_.pointerX(),
                          run_.pointerY());
}

void Game::pollCountdown()
{
    if (!burst_)
        run_.pollCountdown();
}

void Game::checkButtons(HeldButtons held)
{
    apply(run_.checkButtons(held));
}

void Game::keyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (burst_ || stopReplayOnInput())
        return;
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_F2)
        showColourCheck();
    else if (key == Qt::Key_F1 && held == Qt::NoModifier)
        host_.showHelp();
    else if (key == HiddenChordKey && held == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        toggleHiddenMode();
}
