// The commands of the menus: the choices and switches, the dialogs, quitting,
// the zoom, and watching, racing and sharing best runs.
#include "game.h"

#include "clock.h"

namespace {
const QString QuitQuestion = QStringLiteral("Zorvak を終了しますか?");
} // namespace

Prompt quitQuestion()
{
    return question(QuitQuestion, true);
}

// ---- choices and switches ------------------------------------------------------

void Game::choose(Choice choice, int index)
{
    // Nothing is chosen while a burst is drawn.
    if (burst_) {
        publish();
        return;
    }
    switch (choice) {
    case Choice::Pointer:
        records_.choosePointer(index);
        break;
    case Choice::Sound:
        records_.chooseSound(index);
        break;
    case Choice::CircleCount:
        records_.chooseCircleCount(index);
        break;
    case Choice::CountSpeed:
        records_.chooseCountSpeed(index);
        break;
    case Choice::Zoom:
        // Menu index 0 to 2: 1 to 3 times; used as far as the window still fits the screen.
        parts_.zoom.choose(index + 1);
        break;
    }
    publish();
}

void Game::toggle(Toggle which)
{
    // Nothing is chosen while a burst is drawn.
    if (burst_) {
        publish();
        return;
    }
    switch (which) {
    case Toggle::Ghost:
        records_.toggleGhost();
        break;
    case Toggle::RaceRival:
        // Only with a rival to race, or to stop racing one.
        if (store_.haveRival() || records_.settings().raceRival)
            records_.toggleRaceRival();
        break;
    case Toggle::FailureMark:
        records_.toggleFailureMark();
        showFailureMark();
        break;
    case Toggle::HiddenMode:
        toggleHiddenMode();
        break;
    }
    publish();
}

void Game::toggleHiddenMode()
{
    const bool on = !records_.settings().hiddenMode;
    if (on)
        steps_.show(message(QStringLiteral("裏技は開放されたようだ。\r\n内容が分からなければＱＵＭＯに聞いてみよう。"),
                            MsgIcon::Information, QStringLiteral("裏技の開放")));
    else
        steps_.show(message(QStringLiteral("裏技は再び封印された。\r\n必要があったらまた開放してほしい。"),
                            MsgIcon::Information, QStringLiteral("裏技の封印")));
    steps_.then([this, on] { records_.setHiddenMode(on); });
}

void Game::fitZoom(int largest)
{
    parts_.zoom.setLargestFitting(largest);
    publish();
}

// ---- dialogs, help, quitting --------------------------------------------------------

void Game::show(Dialog dialog)
{
    // Nothing is chosen while a burst is drawn.
    if (burst_) {
        publish();
        return;
    }
    Prompt p;
    switch (dialog) {
    case Dialog::ColourCheck: {
        const RunLegend& legend = run_.legend();
        p.kind = Prompt::Kind::ColourCheck;
        p.colours = {legend.start, legend.goal, legend.path};
        steps_.show(p);
        break;
    }
    case Dialog::About:
        p.kind = Prompt::Kind::About;
        p.hiddenMode = records_.settings().hiddenMode;
        steps_.show(p);
        break;
    case Dialog::Help:
        host_.showHelp(view_.helpFile);
        break;
    case Dialog::Statistics:
        host_.showStatistics();
        break;
    case Dialog::BoardTable:
        showBoardTable();
        break;
    case Dialog::BoardSettings:
        showBoardSettings(QString(), parts_.board.choices());
        break;
    }
    publish();
}

void Game::confirmQuit()
{
    // Nothing is chosen while a burst is drawn.
    if (burst_) {
        publish();
        return;
    }
    steps_.show(quitQuestion(), [this](const Answer& a) {
        if (a.button == MsgResult::Yes)
            host_.quit();
    });
    publish();
}

// ---- best runs ------------------------------------------------------------------------

void Game::replay(bool rival)
{
    startReplay(rival ? BestRunPlayer::Source::Rival : BestRunPlayer::Source::Own);
    publish();
}

void Game::startReplay(BestRunPlayer::Source source, std::optional<BestRun> watched)
{
    const auto have = [&] {
        switch (source) {
        case BestRunPlayer::Source::Rival:
            return store_.haveRival();
        case BestRunPlayer::Source::Watched:
            return watched.has_value();
        case BestRunPlayer::Source::Own:
            break;
        }
        return store_.haveBest();
    };
    // A countdown under way plays to its end and would take the lamps over.
    if (burst_ || !have() || run_.countingDown() || view_.stage.isEmpty())
        return;
    if (!reloadStage() || !have())
        return;
    // Kept for the replay from the fresh load on.
    if (watched)
        store_.setWatched(std::move(watched));
    player_.startReplay(clock_.now(), source);
    // The hazards stand as the run found them at its press.
    if (const HazardStart* start = player_.replayHazards(hazard_)) {
        hazards_.setState(start->state);
        hazardrecord::show(surface_, *start);
    }
    if (const auto at = player_.replayMarker())
        run_.setPointer(float(at->x()), float(at->y()));
}

void Game::playReplayHazards()
{
    while (const TrackEvent* tick = player_.nextHazardTick(clock_.now()))
        hazards_.tick(hazard_, {float(tick->x), float(tick->y), true, run_.legend().path},
                      Hazards::seeded(hazard_) ? std::optional<std::uint32_t>(tick->seed) : std::nullopt);
}

void Game::pollReplay()
{
    if (!player_.replaying())
        return;
    if (player_.replayHazards(hazard_))
        playReplayHazards();
    const auto end = player_.pollReplay(clock_.now());
    // The hazards see the replay's marker as the pointer.
    const std::optional<QPointF> at = end ? std::optional<QPointF>(end->pointer) : player_.replayMarker();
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

void Game::exportBestRun()
{
    if (!burst_ && store_.haveBest()) {
        Prompt p;
        p.kind = Prompt::Kind::ChooseBestRunFile;
        p.save = true;
        p.text = BestRunStore::exportName(view_.stage, store_.best()->hundredths);
        steps_.show(p, [this](const Answer& a) {
            if (a.path)
                store_.exportBest(*a.path);
        });
    }
    publish();
}

void Game::importBestRun()
{
    if (!burst_ && !view_.stage.isEmpty()) {
        player_.stopReplay();
        Prompt p;
        p.kind = Prompt::Kind::ChooseBestRunFile;
        steps_.show(p, [this](const Answer& a) {
            if (!a.path)
                return;
            std::optional<BestRunStore::Import> import =
                store_.readImport(*a.path, view_.stage, surface_.picture(), hazard_);
            if (!import)
                return;
            steps_.show(import->question, [this, run = std::move(import->run)](const Answer& a) {
                if (a.button == MsgResult::Yes)
                    store_.keepRival(view_.stage, run);
            });
        });
    }
    publish();
}
