// The board: its settings, sending the loaded stage's best run, the table of
// the loaded stage, and a run of the table kept as the rival or replayed.
// What the board answers never stops play: it is shown beside the course, and
// anything the player must answer waits until no run is under way.
#include "game.h"

#include "stage_table.h"

namespace {

QString secondsText(int hundredths)
{
    return QString::number(hundredths / 100.0, 'f', 2) + QStringLiteral("秒");
}

// The table's line of a run, for what is said about it.
QString whoseRun(const BoardTable& table, const QString& run)
{
    for (const BoardEntry& e : table.top)
        if (e.run == run)
            return QStringLiteral("%1 %2").arg(e.name, secondsText(e.hundredths));
    if (table.own && table.own->run == run)
        return QStringLiteral("%1 %2").arg(table.own->name, secondsText(table.own->hundredths));
    return QStringLiteral("ランキングの記録");
}

} // namespace

void Game::connectBoard(BoardNetwork* network)
{
    parts_.board.setNetwork(network);
    publish();
}

void Game::showWhenIdle(Prompt prompt, Steps::Handler onAnswer)
{
    idlePrompts_.emplace_back(std::move(prompt), std::move(onAnswer));
    showIdlePrompts();
}

void Game::showIdlePrompts()
{
    // Not while a run is under way or a burst is drawn: they come after it.
    if (idlePrompts_.empty() || run_.armed() || burst_)
        return;
    auto waiting = std::move(idlePrompts_);
    idlePrompts_.clear();
    for (auto& [prompt, onAnswer] : waiting)
        steps_.show(prompt, std::move(onAnswer));
}

void Game::showBoardSettings(const QString& note, const BoardChoices& values, std::function<void()> then)
{
    Prompt p;
    p.kind = Prompt::Kind::BoardSettings;
    p.text = note;
    p.board = values;
    showWhenIdle(p, [this, then = std::move(then)](const Answer& a) {
        if (!a.board)
            return; // cancelled: nothing changes
        // What is wrong is said in the dialog, opened again with what was typed.
        if (const QString problem = parts_.board.choose(*a.board); !problem.isEmpty()) {
            showBoardSettings(problem, *a.board, then);
            return;
        }
        if (then)
            then();
    });
}

void Game::sendToBoard()
{
    if (store_.haveBest() && !view_.stage.isEmpty()) {
        const auto send = [this, stage = view_.stage, run = *store_.best(), picture = surface_.picture()] {
            if (parts_.board.canSend())
                sendBestRunToBoard(stage, run, picture);
        };
        if (parts_.board.canSend())
            send();
        else
            showBoardSettings(QStringLiteral("ランキングに送るには、ランキングのアドレスと名前を入れてください。"),
                              parts_.board.choices(), send);
    }
    publish();
}

void Game::sendBestRunToBoard(const QString& stage, const BestRun& run, const QImage& picture)
{
    parts_.board.send(stage, run, picture, builtinCourseNamed(stage) != nullptr);
}

void Game::showBoardTable()
{
    if (view_.stage.isEmpty())
        return;
    const auto open = [this] {
        if (view_.stage.isEmpty())
            return;
        parts_.board.showTable(view_.stage, courseChecksum(surface_.picture()));
        host_.showBoardTable();
    };
    if (parts_.board.address())
        open();
    else
        showBoardSettings(QStringLiteral("ランキングを見るには、ランキングのアドレスを入れてください。"),
                          parts_.board.choices(), open);
}

void Game::closeBoardTable()
{
    parts_.board.closeTable();
    publish();
}

void Game::takeBoardRival(const QString& run)
{
    useBoardRun(run, false);
    publish();
}

void Game::replayBoardRun(const QString& run)
{
    useBoardRun(run, true);
    publish();
}

void Game::useBoardRun(const QString& run, bool replay)
{
    if (view_.stage.isEmpty() || !parts_.board.tableOpen())
        return;
    const QString stage = view_.stage;
    const QString whose = whoseRun(parts_.board.table(), run.toLower());
    parts_.board.setTableNote(QStringLiteral("%1 の記録を取り寄せています…").arg(whose));
    parts_.board.fetchRun(run, [this, stage, whose, replay](const std::optional<QByteArray>& bytes,
                                                            const QString& fetchWhy) {
        BoardClient& board = parts_.board;
        // Only for the stage it was asked for.
        if (view_.stage != stage)
            return;
        QString why = fetchWhy;
        std::optional<BestRun> got = bytes ? store_.checkShared(*bytes, surface_.picture(), hazard_, &why) : std::nullopt;
        if (!got) {
            board.setTableNote(QStringLiteral("%1 の記録は使えません: %2").arg(whose, why));
            return;
        }
        if (replay) {
            // Never over a run of the player's own.
            if (run_.armed() || burst_) {
                board.setTableNote(QStringLiteral("プレイ中は再生しません。プレイが終わってから「再生」を押してください。"));
                return;
            }
            startReplay(BestRunPlayer::Source::Watched, std::move(got));
            board.setTableNote(QStringLiteral("%1 の記録を再生しています。").arg(whose));
            return;
        }
        // Kept as an imported run is, and raced from the next run on.
        player_.stopReplay();
        const std::uint32_t hundredths = got->hundredths;
        const Track track = got->track;
        store_.keepRival(stage, std::move(*got));
        // Not kept (it was told why): the rival stays as it was.
        if (!store_.haveRival() || store_.rival()->hundredths != hundredths || store_.rival()->track != track)
            return;
        if (!records_.settings().raceRival)
            records_.toggleRaceRival();
        board.setTableNote(QStringLiteral("%1 の記録をライバルにしました。次のプレイから競えます。").arg(whose));
    });
}
