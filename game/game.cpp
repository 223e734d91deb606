// The game's parts, start-up, the bursts, how a run ends, the player's input,
// the clocks and the view.
#include "game.h"

#include "atomic_write.h"
#include "clock.h"
#include "numbertext.h"
#include "picture.h"
#include "random.h"
#include "settings_location.h"
#include "stage_table.h"
#include "zoom_notes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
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
// A time in seconds as whole hundredths, as it is stored and compared.
int hundredthsOf(double seconds)
{
    return static_cast<int>(std::llround(seconds * 100.0));
}
} // namespace

GameParts::GameParts(Profile& profile, Clock& clock, Random& random, RunSigns& signs,
                     const std::function<void(Sound)>& play, const std::function<void(const QString&)>& tell,
                     const QString& settingsFolder)
    : surface(GameAreaWidth, GameAreaHeight, Black), settings(profile, tell), records(settings),
      run(surface, clock, signs, play), hazards(surface, random, clock, play),
      store(settingsFolder, [this](const Prompt& p) { steps.show(p); }), player(store, signs, play), runLog(tell),
      zoom(settings), progression(records, steps), board(settings, clock)
{
}

Game::Game(Host& host, Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, QString settingsFolder)
    : host_(host), clock_(clock), random_(random), sound_(sound), settingsFolder_(std::move(settingsFolder)),
      parts_(profile, clock, random, view_.signs, [this](Sound s) { play(s); },
             [this](const QString& text) { steps_.show(message(text)); }, settingsFolder_)
{
    view_.caption = AppTitle;
    // The window's picture at start is the title picture.
    surface_.setPicture(readCoursePicture(QStringLiteral(":/pictures/title.bmp"), nullptr));
    parts_.board.setHooks({[this] { publish(); },
                           [this](const QString& why) {
                               showWhenIdle(message(why));
                               showBoardSettings(why, parts_.board.choices());
                           },
                           [this](const QString& text) { showWhenIdle(message(text)); }});
    publish();
}

void Game::play(Sound which)
{
    if (!records_.settings().waveSounds) {
        sound_.beep();
        return;
    }
    // Loaded anew on every call and handed over from memory.
    QFile resource(soundResource(which));
    if (!resource.open(QIODevice::ReadOnly))
        return;
    sound_.play(resource.readAll());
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
    view_.helpFile = ini.left(ini.size() - 4) + QStringLiteral(".hlp");
    parts_.settings.setFile(ini);
    store_.setFolder(QFileInfo(ini).absolutePath());
    const QString runLog = ini.left(ini.size() - SettingsFileName.size()) + RunLog::FileName;
    removeStrayCopies(runLog);
    parts_.runLog.setFile(runLog, ini + QStringLiteral(".lock"));
    // Board.key and Outbox/ are looked at only once the title is over.
    parts_.board.setFolder(QFileInfo(ini).absolutePath());

    records_.restoreProgress();
    records_.restoreSettings();
    parts_.zoom.restore();

    startBurst(TitleCircles, 300, 180, false, AfterBurst::Title);
    publish();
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
        parts_.settings.reportUnusableFile();
        // What an earlier session left for the board goes now, in the background.
        parts_.board.start();
        break;
    case AfterBurst::Failure:
        play(Sound::Burst);
        surface_.clear();
        showFailureMark();
        break;
    case AfterBurst::Clear:
        surface_.clear();
        finishClear(view_.clearTime);
        break;
    case AfterBurst::ReplayClear:
        surface_.clear();
        break;
    }
    // The cleared window shows the course as loaded: what a hazard hides is
    // drawn again at once, wherever the pointer is.
    if (after != AfterBurst::Title)
        hazards_.cover(hazard_);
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
    view_.clearTime = std::max(hundredthsOf(elapsed), 1);
    logRun(RunOutcome::Clear, x, y, view_.clearTime);
    keepClear(view_.clearTime);
    startBurst(3 * records_.settings().failureCircles(), x, y, true, AfterBurst::Clear);
}

void Game::keepClear(int hundredths)
{
    // What the clear earned goes on disk now, before the burst and the
    // messages: ended at any moment after this, the game has kept it. The
    // messages tell it afterwards, in their order.
    // What a failed write says is told where it always was: after the new
    // best time's message, and after the keyword.
    kept_ = KeptClear{};
    int best = view_.bestTime;
    // Another copy of the game may have stored a better time meanwhile.
    if (const auto stored = records_.storedBest(view_.stage); stored && *stored < best)
        best = *stored;
    kept_.best = best;
    if (best > hundredths) {
        kept_.newBest = true;
        steps_.hold();
        // Never raises what the file holds; a better time found there is shown.
        const Records::BestTimeStored result = records_.storeBestTime(view_.stage, hundredths);
        kept_.best = result.best;
        if (result.best == hundredths)
            keepBestRun(hundredths);
        kept_.toldWithBestTime = steps_.takeHeld();
    }
    steps_.hold();
    kept_.progress = parts_.progression.keep(view_.stage, run_.rightButtonRun());
    kept_.toldWithProgress = steps_.takeHeld();
}

void Game::keepBestRun(int hundredths)
{
    const std::optional<BestRun> kept =
        store_.keep(view_.stage, surface_.picture(), run_.recorder().track(), hundredths);
    if (!kept)
        return;
    // The file is kept once the best time that goes with it is stored (at once,
    // or when another program lets go of the settings file's lock), so Replays/
    // and HighScore never disagree.
    records_.whenBestTimeStored(view_.stage, [this, stage = view_.stage, run = *kept,
                                              picture = surface_.picture()](const std::optional<QString>& stored) {
        if (!stored || std::abs(Profile::leadingInt(stored->trimmed()) - int(run.hundredths)) > 1)
            return; // not stored, or beaten meanwhile by another copy's run
        store_.writeBest(stage, run);
        // Sent to the board as it is kept, when the player chose so.
        if (parts_.board.autoSend() && parts_.board.canSend())
            sendBestRunToBoard(stage, run, picture);
    });
}

void Game::logRun(RunOutcome outcome, float x, float y, std::optional<int> hundredths)
{
    // Where it ended, as a pixel (a pointer far outside the window is held at the edge of what the log keeps).
    const auto pixel = [](float v) { return std::clamp(Surface::pix(v), -32768, 32767); };
    parts_.runLog.append({QDateTime::currentDateTime(), view_.stage, outcome, hundredths, pixel(x), pixel(y)});
    ++view_.runsLogged;
}

void Game::showFailureMark()
{
    view_.failureMark = records_.settings().showFailure && !burst_ ? lastFailure_ : std::nullopt;
}

void Game::finishClear(int hundredths)
{
    // The clear's messages one after the other; what they tell (the best time,
    // the next stage) was stored at the goal, and shows as the player reaches it.
    steps_.show(message(QStringLiteral("ステージクリア！ ") + numberText(hundredths / 100.0) + QStringLiteral("秒です！")));
    Prompt dialog;
    dialog.kind = Prompt::Kind::ClearDialog;
    dialog.text = clearDialogLine(view_.stage);
    steps_.show(dialog);
    steps_.then([this, hundredths] { tellBestTime(hundredths); });
    steps_.then([this] {
        parts_.progression.advance(kept_.progress);
        steps_.show(std::move(kept_.toldWithProgress));
    });
}

void Game::tellBestTime(int hundredths)
{
    // Another copy of the game may have stored a better time meanwhile.
    if (const auto stored = records_.storedBest(view_.stage); stored && *stored < view_.bestTime) {
        view_.bestTime = *stored;
        showBestTime();
    }
    if (!kept_.newBest)
        return;
    steps_.show(message(QStringLiteral("ベストタイムを更新しました")));
    steps_.then([this, hundredths] { showNewBestTime(hundredths); });
}

void Game::showNewBestTime(int hundredths)
{
    steps_.show(std::move(kept_.toldWithBestTime));
    view_.bestTime = hundredths;
    view_.bestTimeText = secondsLabel(hundredths);
    // A better time the file held at the goal, or another copy stored since.
    int best = kept_.best;
    if (const auto stored = records_.storedBest(view_.stage); stored && *stored < best)
        best = *stored;
    if (best < hundredths) {
        view_.bestTime = best;
        showBestTime();
    }
}

// ---- pointer, keys, clocks ------------------------------------------------------------

void Game::apply(const Run::Verdict& verdict)
{
    if (verdict.kind == Run::Verdict::Kind::Clear)
        clearRun(verdict.x, verdict.y);
    else if (verdict.kind == Run::Verdict::Kind::Failure)
        failRun(verdict.x, verdict.y, verdict.why);
}

bool Game::holdDuringBurst(std::function<void()> command, int key)
{
    if (!burst_)
        return false;
    // A held F2 may repeat as presses without releases between them: it
    // waits once.
    const bool waiting = key == Qt::Key_F2
                         && std::any_of(heldCommands_.begin(), heldCommands_.end(),
                                        [](const HeldCommand& c) { return c.key == Qt::Key_F2; });
    if (!waiting && heldCommands_.size() < std::size_t(HeldCommandsMost))
        heldCommands_.push_back({key, std::move(command)});
    publish();
    return true;
}

void Game::runHeldCommands()
{
    while (!burst_ && !steps_.current() && !heldCommands_.empty()) {
        const std::function<void()> command = std::move(heldCommands_.front().run);
        heldCommands_.pop_front();
        command();
    }
}

bool Game::stopReplayOnInput()
{
    if (!player_.replaying())
        return false;
    player_.stopReplay();
    return true;
}

void Game::press(MouseButton button, float x, float y)
{
    // Nothing starts a run while a burst is drawn.
    if (!burst_ && !stopReplayOnInput()) {
        // The last failure's mark goes at the next press.
        lastFailure_.reset();
        showFailureMark();
        if ((button != MouseButton::Right || records_.settings().hiddenMode)
            && run_.press(button, x, y, records_.settings().countdownStep()))
            store_.noteArmed(hazard_, hazards_.state(), surface_.image());
    }
    publish();
}

void Game::move(float x, float y)
{
    // The replay's marker is the pointer while it plays.
    if (!burst_ && !player_.replaying()) {
        const Run::Verdict verdict = run_.move(x, y);
        // A move that ends no run changes nothing shown (the run's place is
        // not shown), but for the ghost, which steps with the run's time.
        if (!verdict.ended() && !ghostFollowsTheRun() && idlePrompts_.empty())
            return;
        apply(verdict);
    }
    publish();
}

bool Game::ghostFollowsTheRun() const
{
    const PlayerSettings& s = records_.settings();
    return run_.armed() && !run_.countingDown() && (s.ghost || s.raceRival);
}

void Game::release(MouseButton button, float x, float y)
{
    if (!burst_)
        apply(run_.release(button, x, y));
    publish();
}

void Game::checkButtons(HeldButtons held)
{
    apply(run_.checkButtons(held));
    publish();
}

void Game::keyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // A modifier on its own is no command of its own.
    const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
                          || key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (burst_ && modifier) {
        publish();
        return;
    }
    if (holdDuringBurst([this, key, modifiers] { keyDown(key, modifiers); }, key))
        return;
    if (!stopReplayOnInput()) {
        const Qt::KeyboardModifiers held =
            modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key == Qt::Key_F2)
            show(Dialog::ColourCheck);
        else if (key == Qt::Key_F1 && held == Qt::NoModifier)
            show(Dialog::Help);
        else if (key == HiddenChordKey && held == (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            toggleHiddenMode();
    }
    publish();
}

void Game::keyUp(int key)
{
    if (burst_ && key == Qt::Key_F2)
        std::erase_if(heldCommands_, [](const HeldCommand& c) { return c.key == Qt::Key_F2; });
    publish();
}

void Game::tick(GameClock which)
{
    switch (which) {
    case GameClock::Run:
        apply(run_.clockTick());
        break;
    case GameClock::Hazards:
        hazardClockTick();
        break;
    case GameClock::Countdown:
        if (!burst_)
            run_.pollCountdown();
        break;
    case GameClock::BurstFrame:
        drawBurstFrame();
        break;
    case GameClock::ReplayFrame:
        pollReplay();
        break;
    case GameClock::Board:
        parts_.board.tick();
        break;
    }
    runHeldCommands();
    publish();
}

void Game::hazardClockTick()
{
    // The hazards stand still while a burst is drawn.
    if (burst_ || hazard_ == HazardRoutine::None)
        return;
    // A replay that kept its hazards draws those instead of the live ones.
    if (player_.replayHazards(hazard_)) {
        playReplayHazards();
        return;
    }
    // During a run the stages that re-seed draw from the time of day its
    // record gives each tick (the press's and the time since), as its replay
    // and the verifier do.
    const double now = clock_.now();
    const std::optional<std::int64_t> timeOfDay = run_.recorder().timeOfDayAt(now);
    hazards_.tick(hazard_, {run_.pointerX(), run_.pointerY(), run_.armed(), run_.legend().path},
                  timeOfDay ? std::optional<std::uint32_t>(Hazards::seedAt(*timeOfDay)) : std::nullopt);
    run_.recorder().event(TrackEvent::Kind::HazardTick, now, hazards_.lastSeed(), run_.pointerX(), run_.pointerY());
}

void Game::answer(int serial, const Answer& answer)
{
    steps_.answer(serial, answer);
    runHeldCommands();
    publish();
}

// ---- what the window shows ------------------------------------------------------------

void Game::publish()
{
    ++published_;
    showIdlePrompts();
    const Prompt* prompt = steps_.current();
    view_.prompt = prompt ? std::optional<Prompt>(*prompt) : std::nullopt;

    GameClocks& clocks = view_.clocks;
    // The run's clock goes on after a clear, and starts at "Go!" after a run
    // that ended in its countdown, but then only counts its ticks, which the
    // next "Go!" sets to 0: the window runs it only while a run is judged.
    clocks.run = view_.signs.clockRunning && run_.armed();
    clocks.hazards = hazard_ != HazardRoutine::None;
    clocks.countdown = run_.countdownActive();
    clocks.burstFrames = burst_.has_value();
    // Replay frames only while a replay plays. The ghost needs no clock of its
    // own: it moves with the run's clock ticks.
    clocks.replayFrames = player_.replaying();
    clocks.board = parts_.board.wantsTicks();

    view_.replayMarker = player_.replayMarker();
    view_.ghostMarker.reset();
    view_.ghostIsRival = records_.settings().raceRival;
    if (ghostFollowsTheRun()) {
        const PlayerSettings& s = records_.settings();
        const auto whose = s.raceRival ? BestRunPlayer::Ghost::Rival
                           : s.ghost   ? BestRunPlayer::Ghost::Own
                                       : BestRunPlayer::Ghost::None;
        // The ghost steps with the run's clock ticks (50 ms), so the window
        // repaints it once per tick whichever event comes first.
        const double runMs = std::floor((clock_.now() - run_.goTime()) * 20.0) * 50.0;
        view_.ghostMarker = player_.ghostMarker(whose, runMs);
    }

    view_.boardStatus = parts_.board.status();
    view_.boardStatusDetail = parts_.board.statusDetail();
    view_.boardTable = parts_.board.table();

    view_.pointer = records_.settings().pointer;
    view_.zoom = parts_.zoom.inEffect();
    view_.settingsFile = parts_.settings.file();
    view_.runLogFile = parts_.runLog.file();
    showCommands();
}

void Game::showCommands()
{
    GameCommands& c = view_.commands;
    const PlayerSettings& s = records_.settings();
    const auto tickOne = [](auto& group, int index) {
        for (std::size_t i = 0; i < std::size(group); ++i)
            group[i].checked = int(i) == index;
    };
    // Stage i of a series is open once i stages of it are cleared; a final
    // stage is offered only then.
    const auto showStages = [](auto& stages, int level) {
        const int last = int(std::size(stages)) - 1;
        for (int i = 0; i <= last; ++i) {
            stages[i].enabled = i <= level;
            stages[i].visible = i < last || level >= last;
        }
    };
    showStages(c.oldStages, records_.level(Series::Old));
    showStages(c.newStages, records_.level(Series::New));
    tickOne(c.pointers, int(s.pointer));
    tickOne(c.sounds, s.waveSounds ? 1 : 0);
    tickOne(c.circleCounts, s.circleChoice);
    tickOne(c.countSpeeds, s.countSpeedChoice);
    // The tick is on the zoom in effect; the choice stays stored for a larger
    // screen. An item that does not fit says which zoom it shows.
    tickOne(c.zooms, parts_.zoom.inEffect() - 1);
    const int largest = parts_.zoom.largestFitting();
    for (int i = 0; i < int(std::size(c.zooms)); ++i) {
        c.zooms[i].shownAtZoom = std::int8_t(i + 1 <= largest ? 0 : largest);
        c.zooms[i].chosen = i + 1 == parts_.zoom.chosen();
    }

    c.replayBestRun.enabled = store_.haveBest();
    c.ghost.checked = s.ghost;
    c.raceRival.enabled = store_.haveRival() || s.raceRival;
    c.raceRival.checked = s.raceRival;
    c.replayRival.enabled = store_.haveRival();
    c.exportBestRun.enabled = store_.haveBest();
    c.importBestRun.enabled = !view_.stage.isEmpty();
    c.showFailure.checked = s.showFailure;
    c.boardTable.enabled = !view_.stage.isEmpty();
    c.sendToBoard.enabled = store_.haveBest();
}
