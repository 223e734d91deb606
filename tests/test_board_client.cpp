// The board from the game's side, through a fake network that holds each
// request until the test answers it, as the event loop would: the settings and
// their checks, registering the name and keeping its token, the board's answers
// to a run, the outbox across starts, the copy of a player's own course that is
// sent, the table, and a run of the table kept as the rival or replayed. What
// the board says never stops play.
#include "fakes.h"

#include "board_client.h"
#include "board_keys.h"
#include "coursecheck.h"
#include "picture.h"
#include "stage_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Address = QStringLiteral("http://127.0.0.1:8270");
const QString AliceToken = QString(64, QLatin1Char('a'));
const QString OtherToken = QString(64, QLatin1Char('b'));

BoardReply reply(int status, const QByteArray& body = {}, int retryAfter = -1)
{
    BoardReply r;
    r.status = status;
    r.body = body;
    r.retryAfter = retryAfter;
    return r;
}

BoardReply json(int status, const QJsonObject& o, int retryAfter = -1)
{
    return reply(status, QJsonDocument(o).toJson(QJsonDocument::Compact), retryAfter);
}

BoardReply refusal(int status, const char* code, const QString& reason, int retryAfter = -1)
{
    return json(status, {{"code", QLatin1String(code)}, {"reason", reason}}, retryAfter);
}

BoardReply noAnswer(bool timedOut)
{
    BoardReply r;
    r.timedOut = timedOut;
    r.error = timedOut ? QStringLiteral("10 秒待っても応答がありません") : QStringLiteral("Connection refused");
    return r;
}

BoardReply ranked(int rank, int players, int hundredths = 1200)
{
    return json(201, {{"course", QString(64, QLatin1Char('c'))}, {"run", QString(64, QLatin1Char('d'))},
                      {"hundredths", hundredths}, {"best", hundredths}, {"rank", rank}, {"players", players}});
}

BoardReply registered(const QString& token = AliceToken)
{
    return json(201, {{"name", "Alice"}, {"token", token}});
}

// A request as "METHOD path?query".
QString line(const BoardRequest& r)
{
    static const char* const methods[] = {"GET", "POST", "PUT"};
    QString s = QLatin1String(methods[int(r.method)]) + QLatin1Char(' ') + r.url.path();
    if (r.url.hasQuery())
        s += QLatin1Char('?') + r.url.query(QUrl::FullyEncoded);
    return s;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// A game on a fresh folder whose settings name a board and a player, with the
// fake network; loaded with the test course as a course of the player's own,
// kept in a folder named after the user.
struct BoardFixture : GameFixture {
    FakeBoardNetwork net;
    QString coursePath;

    explicit BoardFixture(const QString& name = QStringLiteral("Alice"), const QString& address = Address)
        : GameFixture(Start::No)
    {
        game->connectBoard(&net);
        if (!address.isEmpty())
            profile.writeString("Board", "Address", address, ini());
        if (!name.isEmpty())
            profile.writeString("Board", "Name", name, ini());
        game->startUp();
        settle();
        host.messages.clear();
        QDir(dir.path()).mkpath(QStringLiteral("山田"));
        coursePath = dir.filePath(QStringLiteral("山田/course maze.bmp"));
        EXPECT_TRUE(TestCourse().image().save(coursePath, "BMP"));
        loadCourse(TestCourse(), coursePath);
    }

    // Answers the oldest request waiting, from the event loop; then what it
    // led the game to ask. The request answered.
    BoardRequest answer(const BoardReply& r)
    {
        EXPECT_FALSE(net.waiting.empty());
        if (net.waiting.empty())
            return {};
        const BoardRequest answered = net.answer(r);
        answerPrompts(*game, host);
        return answered;
    }
    QString next() const { return net.waiting.empty() ? QString() : line(net.waiting.front().request); }

    // Arms, follows the path and enters the goal `seconds` after "Go!".
    void clearIn(double seconds)
    {
        clearTestCourse(*game, host, clock, seconds);
        // The clear's own messages are not the board's.
        host.messages.clear();
    }
    void keepToken(const QString& token = AliceToken)
    {
        QString why;
        ASSERT_TRUE(BoardKeys(dir.path()).keep(Address, QStringLiteral("Alice"), token, &why)) << why.toStdString();
    }
    QString outboxFolder() const { return dir.filePath(QStringLiteral("Outbox")); }
    QStringList outbox() const { return QDir(outboxFolder()).entryList(QDir::Files | QDir::System, QDir::Name); }
    QByteArray outboxRun() const
    {
        const QStringList runs = QDir(outboxFolder()).entryList({QStringLiteral("*.vxr")}, QDir::Files);
        return runs.size() == 1 ? fileBytes(QDir(outboxFolder()).filePath(runs[0])) : QByteArray();
    }
    QString keyFile() const { return dir.filePath(QStringLiteral("Board.key")); }
    QString course() const { return QString::fromLatin1(courseChecksum(TestCourse().image()).toHex()); }
    const GameView& view() const { return game->view(); }
};

} // namespace

// ---- the settings ---------------------------------------------------------------------

TEST(BoardSettings, AddressesAndNamesAreCheckedBeforeTheyAreStored)
{
    const struct {
        const char* text;
        const char* stored; // null: refused
    } addresses[] = {
        {"http://127.0.0.1:8270", "http://127.0.0.1:8270"},
        {"127.0.0.1:8270", "http://127.0.0.1:8270"},
        {"HTTPS://Board.Example/zorvak/", "https://board.example/zorvak"},
        {"http://[::1]:8270", "http://[::1]:8270"},
        {"ftp://board.example", nullptr},
        {"http://alice:secret@board.example", nullptr}, // a password would stay in Vexil.ini
        {"http://board.example/?x=1", nullptr},
        {"http://", nullptr},
        {"http://exa mple", nullptr},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.text);
        QString why;
        const std::optional<QUrl> url = boardAddress(QString::fromUtf8(a.text), &why);
        EXPECT_EQ(url.has_value(), a.stored != nullptr);
        if (a.stored)
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), a.stored);
        else
            EXPECT_FALSE(why.isEmpty());
    }
    QString why = QStringLiteral("x");
    EXPECT_FALSE(boardAddress(QStringLiteral("  "), &why)); // no board: nothing wrong
    EXPECT_TRUE(why.isEmpty());

    const struct {
        QString name;
        bool fine;
    } names[] = {
        {QStringLiteral("Alice"), true},
        {QStringLiteral("ＡＬＩＣＥ　山田"), true},
        {QStringLiteral("  Bob  "), true},
        {QString(32, QChar(0x5C71)), true},
        {QString(33, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\u200Bb"), false},                                 // invisible
        {QString::fromUcs4(U"\U0001F600"), false},                           // not in Shift_JIS
        {QStringLiteral("x") + QString::fromUcs4(U"\U000E0041"), false},     // a tag character
    };
    for (const auto& n : names)
        EXPECT_EQ(boardNameProblem(n.name).isEmpty(), n.fine) << n.name.toStdString();
}

// The dialog's values are stored in a section of their own; what is wrong
// opens the dialog again with the reason and what was typed, storing nothing.
TEST(BoardSettings, TheDialogStoresInItsOwnSectionOrOpensAgainWithTheReason)
{
    BoardFixture f{QString(), QString()};
    const BoardChoices wrong{QStringLiteral("ftp://x"), QStringLiteral("Alice"), true};
    const BoardChoices right{QStringLiteral("127.0.0.1:8270/"), QStringLiteral(" Alice "), true};
    std::deque<std::optional<BoardChoices>> typed = {wrong, right};
    f.host.boardSettings = [&](const Prompt&) {
        auto t = typed.front();
        typed.pop_front();
        return t;
    };
    f.game->show(Dialog::BoardSettings);
    ASSERT_EQ(f.host.boardSettingsShown.size(), 2u);
    EXPECT_EQ(f.host.boardSettingsShown[0].board, BoardChoices{});
    EXPECT_TRUE(f.host.boardSettingsShown[0].text.isEmpty());
    EXPECT_EQ(f.host.boardSettingsShown[1].board, wrong);
    EXPECT_TRUE(f.host.boardSettingsShown[1].text.contains(QStringLiteral("http://")));
    EXPECT_EQ(f.profile.readString("Board", "Address", "<none>", 100, f.ini()), Address);
    EXPECT_EQ(f.profile.readString("Board", "Name", "<none>", 100, f.ini()), "Alice");
    EXPECT_EQ(f.profile.readString("Board", "AutoSend", "<none>", 100, f.ini()), "1");
    EXPECT_TRUE(f.net.sent.empty());

    // Cancelled: nothing changes.
    f.host.boardSettings = nullptr;
    const QByteArray before = fileBytes(f.ini());
    f.game->show(Dialog::BoardSettings);
    EXPECT_EQ(f.host.boardSettingsShown.back().board, (BoardChoices{Address, QStringLiteral("Alice"), true}));
    EXPECT_EQ(fileBytes(f.ini()), before);

    // An address longer than the game's other values reads back whole.
    const QString longAddress = QStringLiteral("https://board.example/") + QString(70, QLatin1Char('z'));
    f.host.boardSettings = [&](const Prompt&) { return BoardChoices{longAddress, QStringLiteral("Alice"), false}; };
    f.game->show(Dialog::BoardSettings);
    EXPECT_EQ(f.game->parts().board.choices().address, longAddress);
}

// ---- sending, and the name registered first ----------------------------------------------

// With no token yet the name is registered; its token goes to Board.key, the
// user's alone whatever the umask, and never to Vexil.ini; the run sent is the
// file the outbox keeps, and the rank is told beside the course.
TEST(BoardSending, TheFirstSendRegistersTheNameAndKeepsTheTokenApart)
{
    const mode_t umask = ::umask(0);
    BoardFixture f;
    f.clearIn(12.0);
    ASSERT_TRUE(f.game->view().commands.sendToBoard.enabled);
    f.game->sendToBoard();
    EXPECT_EQ(f.view().boardStatus, QStringLiteral("送信中…"));
    ASSERT_EQ(f.next(), "POST /api/players");
    const BoardRequest join = f.answer(registered());
    EXPECT_EQ(QJsonDocument::fromJson(join.body).object(), (QJsonObject{{"name", "Alice"}}));
    EXPECT_EQ(join.contentType, "application/json");
    EXPECT_TRUE(join.bearer.isEmpty());
    ::umask(umask);

    EXPECT_EQ(modeOf(f.keyFile()), 0600u);
    EXPECT_EQ(BoardKeys(f.dir.path()).token(Address, QStringLiteral("Alice")), AliceToken);
    EXPECT_FALSE(fileBytes(f.ini()).contains(AliceToken.toLatin1()));
    EXPECT_FALSE(fileBytes(f.ini()).toLower().contains("token"));

    ASSERT_EQ(f.next(), "POST /api/runs");
    const QByteArray waiting = f.outboxRun();
    ASSERT_FALSE(waiting.isEmpty());
    const BoardRequest run = f.answer(ranked(3, 17));
    EXPECT_EQ(run.bearer, AliceToken.toLatin1());
    EXPECT_EQ(run.body, waiting);
    EXPECT_EQ(f.view().boardStatus, QStringLiteral("course maze.bmp\n3位 / 17人"));
    EXPECT_TRUE(f.view().boardStatusDetail.contains(QStringLiteral("12秒")));
    EXPECT_TRUE(f.outbox().isEmpty());
    EXPECT_TRUE(f.net.waiting.empty());
    EXPECT_TRUE(f.host.messages.empty());
}

// A run of the player's own course goes as a copy whose key is the file name
// alone, its picture with it when the board asks for it; the outbox keeps
// that copy. The kept best run keeps its full key.
TEST(BoardSending, ACourseOfThePlayersOwnGoesWithItsFileNameAloneAndItsPicture)
{
    BoardFixture f;
    f.keepToken();
    f.clearIn(12.0);
    f.game->sendToBoard();
    ASSERT_EQ(f.next(), "POST /api/runs");
    QString why;
    const std::optional<BestRun> sent = decodeBestRun(f.net.waiting.front().request.body, &why);
    ASSERT_TRUE(sent) << why.toStdString();
    EXPECT_EQ(sent->key, QStringLiteral("course maze.bmp"));
    EXPECT_FALSE(f.net.waiting.front().request.body.contains(QFile::encodeName(f.dir.path())));
    EXPECT_EQ(f.outboxRun(), f.net.waiting.front().request.body);
    EXPECT_EQ(f.game->parts().store.best()->key, f.coursePath);
    EXPECT_EQ(readBestRunFile(f.game->parts().store.pathFor(f.coursePath), nullptr)->key, f.coursePath);

    // The board does not know the course: its picture, named by the file, then the run again.
    f.answer(refusal(404, "unknown-course", QStringLiteral("このコースはありません。")));
    ASSERT_EQ(f.next(), "PUT /api/courses/" + f.course() + "?name=course%20maze");
    const BoardRequest put = f.answer(refusal(422, "name-invisible", QStringLiteral("名前に使えない文字があります。")));
    EXPECT_EQ(put.contentType, "image/bmp");
    const QImage picture = readCoursePictureData(put.body, &why);
    EXPECT_EQ(courseChecksum(picture), sent->courseSum) << why.toStdString();
    // A name the board will not take: the board names the course.
    ASSERT_EQ(f.next(), "PUT /api/courses/" + f.course());
    f.answer(reply(201, "{}"));
    ASSERT_EQ(f.next(), "POST /api/runs");
    f.answer(ranked(1, 1));
    EXPECT_EQ(f.view().boardStatus, QStringLiteral("course maze.bmp\n1位 / 1人"));
    EXPECT_TRUE(f.outbox().isEmpty());
}

// A built-in stage's run goes as the game keeps it, with no picture: every board knows the course.
TEST(BoardSending, ABuiltInStagesRunGoesAsItIsKept)
{
    BoardFixture f;
    f.keepToken();
    const BuiltinCourse* stage = builtinCourse(Series::New, 0);
    f.game->loadStage(Series::New, 0);
    const QImage picture = f.game->surface().picture();
    const CourseLegend legend = readCourseHeader([&](int x, int y) { return f.game->surface().colourAt(x, y); });
    const std::vector<QPoint> route =
        checkCourseArea(picture.copy(0, 0, CourseWidth, CourseHeight), legend).best.route;
    ASSERT_FALSE(route.empty());
    f.game->move(route[0].x(), route[0].y());
    f.game->press(MouseButton::Left, route[0].x(), route[0].y());
    for (std::size_t at = 0, tick = 0; f.game->parts().run.armed() && tick < 40000; ++tick) {
        f.clock.advance(0.01);
        f.game->tick(GameClock::Countdown);
        if (!f.game->parts().run.countingDown() && at + 1 < route.size()) {
            at = std::min(at + 4, route.size() - 1);
            f.game->move(route[at].x(), route[at].y());
        }
    }
    f.settle();
    ASSERT_TRUE(f.game->parts().store.haveBest());
    f.game->sendToBoard();
    ASSERT_EQ(f.next(), "POST /api/runs");
    const QByteArray body = f.net.waiting.front().request.body;
    EXPECT_EQ(body, fileBytes(f.game->parts().store.pathFor(builtinStageName(stage->series, stage->menuIndex))));
    EXPECT_EQ(decodeBestRun(body, nullptr)->key, QStringLiteral("ステージ1"));
    EXPECT_EQ(QDir(f.outboxFolder()).entryList({QStringLiteral("*.bmp")}, QDir::Files), QStringList());
    f.answer(refusal(404, "unknown-course", QStringLiteral("このコースはありません。")));
    // Nothing to send before it: the run is done with.
    EXPECT_TRUE(f.net.waiting.empty());
    EXPECT_TRUE(f.outbox().isEmpty());
}

// Every answer the board can give a run: what the player is told, whether it
// stays in the outbox, and what the game asks next.
TEST(BoardSending, EachAnswerToARunIsToldAndDecidesWhatWaits)
{
    const struct {
        const char* what;
        BoardReply answer;
        const char* status; // the panel's line holds this
        bool stays;         // in the outbox
        const char* next;   // the next request, at once
    } cases[] = {
        {"ranked", ranked(3, 17), "3位 / 17人", false, ""},
        {"sent before", [] { BoardReply r = ranked(2, 5); r.status = 200; return r; }(), "2位 / 5人", false, ""},
        {"a token the board forgot", refusal(401, "unauthorized", QStringLiteral("トークンがありません。")), "送信中",
         true, "POST /api/players"},
        {"another player's file", refusal(409, "run-taken", QStringLiteral("ほかのプレイヤーが送った記録です。")),
         "ほかのプレイヤーが送った記録です。", false, ""},
        {"not genuine",
         refusal(422, "wall", QStringLiteral("12.34秒の時点で (212, 148) の壁に触れています。")),
         "認められません: 12.34秒の時点で (212, 148) の壁に触れています。", false, ""},
        {"too large", refusal(413, "too-large", QStringLiteral("大きすぎます。")), "大きすぎます。", false, ""},
        {"too many", refusal(429, "rate-limit", QStringLiteral("送信が多すぎます。"), 7), "送信が多すぎます\n送信待ち 1件",
         true, ""},
        {"busy", refusal(503, "unavailable", QStringLiteral("データベースに接続できません。"), 5),
         "今は使えません\n送信待ち 1件", true, ""},
        {"no board there", reply(404, "<html>not found</html>"), "思わぬ答え (HTTP 404)\n送信待ち 1件", true, ""},
        {"refused", noAnswer(false), "接続できません\n送信待ち 1件", true, ""},
        {"timed out", noAnswer(true), "応答がありません\n送信待ち 1件", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoardFixture f;
        f.keepToken();
        f.clearIn(12.0);
        f.game->sendToBoard();
        ASSERT_EQ(f.next(), "POST /api/runs");
        f.answer(c.answer);
        EXPECT_TRUE(f.view().boardStatus.contains(QString::fromUtf8(c.status))) << f.view().boardStatus.toStdString();
        EXPECT_EQ(!f.outbox().isEmpty(), c.stays);
        EXPECT_EQ(f.next().toStdString(), c.next);
        // The board's word never stops play: no box.
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_FALSE(f.view().prompt);
        EXPECT_EQ(f.view().clocks.board, c.stays && !*c.next);
    }
}

// A send the board did not take waits its turn: a Retry-After is kept, no
// answer waits 30 s, then twice as long each time up to ten minutes; any
// answer of the board meanwhile sends it at once.
TEST(BoardSending, WhatWaitsIsSentAgainLaterOrWhenTheBoardAnswersAgain)
{
    BoardFixture f;
    f.keepToken();
    f.clearIn(12.0);
    f.game->sendToBoard();
    f.answer(refusal(429, "rate-limit", QStringLiteral("送信が多すぎます。"), 7));
    f.clock.advance(6.5);
    f.game->tick(GameClock::Board);
    EXPECT_TRUE(f.net.waiting.empty());
    f.clock.advance(0.6);
    f.game->tick(GameClock::Board);
    ASSERT_EQ(f.next(), "POST /api/runs");

    // No answer: 30 s, then 60, 120 ...
    for (double pause : {30.0, 60.0, 120.0, 240.0, 480.0, 600.0, 600.0}) {
        SCOPED_TRACE(pause);
        f.answer(noAnswer(true));
        f.clock.advance(pause - 0.5);
        f.game->tick(GameClock::Board);
        EXPECT_TRUE(f.net.waiting.empty());
        f.clock.advance(0.5);
        f.game->tick(GameClock::Board);
        ASSERT_EQ(f.next(), "POST /api/runs");
    }
    f.answer(noAnswer(false));
    // The table asked meanwhile is answered: the board is back, the run goes at once.
    f.game->show(Dialog::BoardTable);
    while (f.next() != "POST /api/runs" && !f.net.waiting.empty())
        f.answer(f.next().startsWith("GET /api/courses/" + f.course() + "/runs") ? reply(200, "[]")
                                                                                  : json(200, {{"players", 0}}));
    ASSERT_EQ(f.next(), "POST /api/runs");
    f.answer(ranked(1, 1));
    EXPECT_TRUE(f.outbox().isEmpty());
    EXPECT_FALSE(f.view().clocks.board);
}

// A name the board will not register is told, and the dialog opens again with
// the reason; the run waits in the outbox. A name another copy of the game
// registered meanwhile (its token now in Board.key) is used instead.
TEST(BoardSending, ARefusedNameIsToldAndTheSettingsOpenAgain)
{
    const struct {
        const char* what;
        BoardReply answer;
        const char* told;
    } cases[] = {
        {"taken", refusal(409, "name-taken", QStringLiteral("その名前は使われています。")), "名前「Alice」はほかのプレイヤー"},
        {"invisible", refusal(422, "name-invisible", QStringLiteral("名前に見えない文字があります。")),
         "名前に見えない文字があります。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoardFixture f;
        f.clearIn(12.0);
        f.host.boardSettings = [](const Prompt& p) { return BoardChoices{p.board.address, QStringLiteral("Alice2"), false}; };
        f.game->sendToBoard();
        f.answer(c.answer);
        ASSERT_EQ(f.host.messageTexts().size(), 1);
        EXPECT_TRUE(f.host.messageTexts()[0].contains(QString::fromUtf8(c.told)));
        ASSERT_EQ(f.host.boardSettingsShown.size(), 1u);
        EXPECT_EQ(f.host.boardSettingsShown[0].text, f.host.messageTexts()[0]);
        EXPECT_EQ(f.host.boardSettingsShown[0].board.name, QStringLiteral("Alice"));
        EXPECT_FALSE(QFileInfo::exists(f.keyFile()));
        EXPECT_EQ(f.outbox().filter(QStringLiteral(".vxr")).size(), 1);
        // The new name is registered and the run that waited is sent.
        ASSERT_EQ(f.next(), "POST /api/players");
        EXPECT_EQ(QJsonDocument::fromJson(f.net.waiting.front().request.body).object()["name"], "Alice2");
    }

    BoardFixture f;
    f.clearIn(12.0);
    f.game->sendToBoard();
    ASSERT_EQ(f.next(), "POST /api/players");
    // Another copy of the game on the same folder registered the name first.
    BoardKeys(f.dir.path()).keep(Address, QStringLiteral("Alice"), OtherToken, nullptr);
    f.answer(refusal(409, "name-taken", QStringLiteral("その名前は使われています。")));
    ASSERT_EQ(f.next(), "POST /api/runs");
    EXPECT_EQ(f.net.waiting.front().request.bearer, OtherToken.toLatin1());
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_TRUE(f.host.boardSettingsShown.empty());
}

// A token the board no longer knows is forgotten and the name registered
// again, once; what that gives is then used.
TEST(BoardSending, ATokenTheBoardForgotIsReplacedOnce)
{
    BoardFixture f;
    f.keepToken(OtherToken);
    f.clearIn(12.0);
    f.game->sendToBoard();
    f.answer(refusal(401, "unauthorized", QStringLiteral("トークンが違います。")));
    ASSERT_EQ(f.next(), "POST /api/players");
    f.answer(registered(AliceToken));
    EXPECT_EQ(BoardKeys(f.dir.path()).token(Address, QStringLiteral("Alice")), AliceToken);
    ASSERT_EQ(f.next(), "POST /api/runs");
    // Refused again: no second registration in a row, the run waits.
    f.answer(refusal(401, "unauthorized", QStringLiteral("トークンが違います。")));
    EXPECT_TRUE(f.net.waiting.empty());
    EXPECT_FALSE(f.outbox().isEmpty());
}

// The player's wish to send comes first: with no board or name yet, the
// settings open, and the run goes once they are filled in.
TEST(BoardSending, WithNoBoardTheSettingsOpenFirst)
{
    BoardFixture f{QString(), QString()};
    f.clearIn(12.0);
    f.host.boardSettings = [](const Prompt&) { return BoardChoices{Address, QStringLiteral("Alice"), false}; };
    f.game->sendToBoard();
    ASSERT_EQ(f.host.boardSettingsShown.size(), 1u);
    EXPECT_FALSE(f.host.boardSettingsShown[0].text.isEmpty());
    EXPECT_EQ(f.next(), "POST /api/players");
}

// A new best run goes by itself when the player chose so, and only then.
TEST(BoardSending, NewBestRunsGoByThemselvesWhenChosen)
{
    BoardFixture f;
    f.keepToken();
    f.clearIn(12.0);
    EXPECT_TRUE(f.net.sent.empty());
    f.host.boardSettings = [](const Prompt&) { return BoardChoices{Address, QStringLiteral("Alice"), true}; };
    f.game->show(Dialog::BoardSettings);
    f.clearIn(13.0); // no new best
    EXPECT_TRUE(f.net.sent.empty());
    f.clearIn(9.0);
    ASSERT_EQ(f.next(), "POST /api/runs");
    EXPECT_EQ(decodeBestRun(f.net.waiting.front().request.body, nullptr)->hundredths, 900u);
}

// Whatever the board makes the game ask waits until no run is under way: the
// player is never stopped by a box in the middle of a run.
TEST(BoardSending, WhatThePlayerMustAnswerWaitsForTheRunToEnd)
{
    BoardFixture f;
    f.clearIn(12.0);
    f.game->sendToBoard();
    f.armAndGo();
    ASSERT_TRUE(f.game->parts().run.armed());
    f.answer(refusal(409, "name-taken", QStringLiteral("その名前は使われています。")));
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_FALSE(f.view().prompt);
    EXPECT_TRUE(f.view().boardStatus.contains(QStringLiteral("名前を登録できません")));
    f.game->move(TestCourse::WallX, TestCourse::WallY); // into the wall
    f.settle();
    EXPECT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.boardSettingsShown.size(), 1u);
}

// ---- the outbox ------------------------------------------------------------------------

// A run that could not be sent waits in Outbox/ through the end of the game;
// the next start sends it once it has shown its title, and only once.
TEST(BoardOutbox, ARunThatWaitedIsSentAtTheNextStartOnce)
{
    auto f = std::make_unique<BoardFixture>();
    f->keepToken();
    f->clearIn(12.0);
    f->game->sendToBoard();
    f->answer(noAnswer(true));
    const QByteArray waiting = f->outboxRun();
    ASSERT_FALSE(waiting.isEmpty());
    const QString folder = f->dir.path();
    f->dir.setAutoRemove(false);
    f.reset();

    // The first start has its network only once the title is over, and no
    // answer again; the second sends it; the third finds nothing to send.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        FakeHost host;
        Profile profile;
        FakeClock clock;
        ScriptedRandom random;
        FakeSound sound;
        FakeBoardNetwork net;
        DrivenGame game{host};
        game = std::make_unique<Game>(host, profile, clock, random, sound, folder);
        if (start > 0)
            game->connectBoard(&net);
        game->startUp();
        // Nothing on disk or the network is looked at before the title is over.
        EXPECT_TRUE(net.sent.empty());
        settleBurst(*game, host);
        if (start == 0) {
            EXPECT_TRUE(net.sent.empty());
            game->connectBoard(&net);
        }
        if (start == 2) {
            EXPECT_TRUE(net.sent.empty());
            continue;
        }
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(line(net.sent[0]), "POST /api/runs");
        EXPECT_EQ(net.sent[0].body, waiting);
        net.answer(start == 0 ? noAnswer(true) : ranked(1, 1));
        EXPECT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(QDir(folder + "/Outbox").entryList({QStringLiteral("*.vxr")}, QDir::Files).isEmpty(), start == 1);
    }
    QDir(folder).removeRecursively();
}

// A newer best put in while the older one is on its way is not taken out with
// it: it is sent next.
TEST(BoardOutbox, ANewerRunPutInMeanwhileIsSentNext)
{
    BoardFixture f;
    f.keepToken();
    f.clearIn(12.0);
    f.game->sendToBoard();
    const QByteArray first = f.net.waiting.front().request.body;
    f.clearIn(9.0);
    f.game->sendToBoard();
    EXPECT_EQ(f.net.waiting.size(), 1u);
    f.answer(ranked(2, 2, 1200));
    ASSERT_EQ(f.next(), "POST /api/runs");
    EXPECT_NE(f.net.waiting.front().request.body, first);
    EXPECT_EQ(decodeBestRun(f.net.waiting.front().request.body, nullptr)->hundredths, 900u);
    f.answer(ranked(1, 2, 900));
    EXPECT_TRUE(f.outbox().isEmpty());
}

// What lies in Outbox/ is no more trusted than any file: a FIFO, a file that
// is no run and a folder under an entry's name are set aside or passed over,
// never waited on, and the good entry beside them is sent.
TEST(BoardOutbox, EntriesThatAreNoRunsAreSetAsideWithoutWaiting)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("Outbox"));
    const QString outbox = folder.filePath(QStringLiteral("Outbox"));
    const QString fifo = QString(64, QLatin1Char('1')), junk = QString(64, QLatin1Char('2')),
                  dir = QString(64, QLatin1Char('3'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(outbox + "/" + fifo + ".vxr").constData(), 0600), 0);
    QFile bad(outbox + "/" + junk + ".vxr");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("ZVXR and nothing more");
    bad.close();
    QDir(outbox).mkdir(dir + ".vxr");
    // A good one, made by a game on another folder.
    QByteArray good;
    {
        BoardFixture other;
        other.keepToken();
        other.clearIn(12.0);
        other.game->sendToBoard();
        good = other.net.waiting.front().request.body;
    }
    QFile file(outbox + "/" + QString::fromLatin1(decodeBestRun(good, nullptr)->courseSum.toHex()) + ".vxr");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(good);
    file.close();

    FakeHost host;
    Profile profile;
    profile.writeString("Board", "Address", Address, folder.filePath("Vexil.ini"));
    profile.writeString("Board", "Name", "Alice", folder.filePath("Vexil.ini"));
    BoardKeys(folder.path()).keep(Address, QStringLiteral("Alice"), AliceToken, nullptr);
    FakeClock clock;
    ScriptedRandom random;
    FakeSound sound;
    FakeBoardNetwork net;
    DrivenGame game{host};
    game = std::make_unique<Game>(host, profile, clock, random, sound, folder.path());
    game->connectBoard(&net);
    game->startUp();
    settleBurst(*game, host);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].body, good);
    EXPECT_TRUE(QFileInfo::exists(outbox + "/" + fifo + ".vxr.rejected"));
    EXPECT_TRUE(QFileInfo::exists(outbox + "/" + junk + ".vxr.rejected"));
    EXPECT_TRUE(QFileInfo(outbox + "/" + dir + ".vxr").isDir());
}

// ---- the token file ------------------------------------------------------------------------

// Board.key is the user's alone: made 0600 whatever the umask, made so again
// when found readable by others, a symbolic link at its name replaced and not
// written through, a file that is no JSON set aside rather than written over,
// and a token kept for each board and name.
TEST(BoardKeys, TheTokenFileIsTheUsersAloneAndNeverLost)
{
    QTemporaryDir dir;
    BoardKeys keys(dir.path());
    const mode_t umask = ::umask(0);
    QString why;
    ASSERT_TRUE(keys.keep(Address, QStringLiteral("Alice"), AliceToken, &why)) << why.toStdString();
    ::umask(umask);
    EXPECT_EQ(modeOf(keys.path()), 0600u);
    ASSERT_TRUE(keys.keep(QStringLiteral("https://board.example"), QStringLiteral("Alice"), OtherToken, &why));
    EXPECT_EQ(keys.token(Address, QStringLiteral("Alice")), AliceToken);
    EXPECT_EQ(keys.token(Address, QStringLiteral("ＡＬＩＣＥ")), AliceToken); // one name on the board
    EXPECT_EQ(keys.token(QStringLiteral("https://board.example"), QStringLiteral("Alice")), OtherToken);
    EXPECT_FALSE(keys.token(Address, QStringLiteral("Bob")));

    ::chmod(QFile::encodeName(keys.path()).constData(), 0644);
    EXPECT_EQ(keys.token(Address, QStringLiteral("Alice")), AliceToken);
    EXPECT_EQ(modeOf(keys.path()), 0600u);

    ASSERT_TRUE(keys.forget(Address, QStringLiteral("Alice"), &why));
    EXPECT_FALSE(keys.token(Address, QStringLiteral("Alice")));
    EXPECT_EQ(keys.token(QStringLiteral("https://board.example"), QStringLiteral("Alice")), OtherToken);

    // A link at its name: replaced; the file it named keeps its bytes.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("mine");
    target.close();
    QFile::remove(keys.path());
    ASSERT_TRUE(QFile::link(elsewhere, keys.path()));
    ASSERT_TRUE(keys.keep(Address, QStringLiteral("Alice"), AliceToken, &why));
    EXPECT_FALSE(QFileInfo(keys.path()).isSymLink());
    EXPECT_EQ(fileBytes(elsewhere), "mine");
    EXPECT_EQ(modeOf(keys.path()), 0600u);
    // (The link, naming no tokens, was set aside.)
    EXPECT_TRUE(QFileInfo(keys.path() + ".damaged").isSymLink());
    QFile::remove(keys.path() + ".damaged");

    // A file that cannot be read as tokens is set aside, never written over.
    QFile damaged(keys.path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"tokens\": [ broken");
    damaged.close();
    EXPECT_FALSE(keys.token(Address, QStringLiteral("Alice"), &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(keys.keep(Address, QStringLiteral("Alice"), AliceToken, &why));
    EXPECT_EQ(fileBytes(keys.path() + ".damaged"), "{\"tokens\": [ broken");
    EXPECT_EQ(keys.token(Address, QStringLiteral("Alice")), AliceToken);

    // A FIFO at its name is not waited on.
    QFile::remove(keys.path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(keys.path()).constData(), 0600), 0);
    EXPECT_FALSE(keys.token(Address, QStringLiteral("Alice"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(keys.keep(Address, QStringLiteral("Alice"), AliceToken, &why));
}

// A token the board gave that cannot be kept on disk is told, and used for
// the rest of the session.
TEST(BoardKeys, ATokenThatCannotBeKeptIsToldAndUsedForTheSession)
{
    BoardFixture f;
    f.clearIn(12.0);
    QDir(f.dir.path()).mkdir(QStringLiteral("Board.key")); // a folder where the file goes
    f.game->sendToBoard();
    f.answer(registered());
    ASSERT_EQ(f.host.messageTexts().size(), 1);
    EXPECT_TRUE(f.host.messageTexts()[0].contains(QStringLiteral("保存できませんでした")));
    ASSERT_EQ(f.next(), "POST /api/runs");
    EXPECT_EQ(f.net.waiting.front().request.bearer, AliceToken.toLatin1());
}

// ---- the table --------------------------------------------------------------------------

// The table of the loaded stage: the top, the player's own line, the number of
// players; it follows the loaded stage and an answer for a stage no longer
// loaded is not shown.
TEST(BoardTable, ShowsTheTopAndTheOwnLineAndFollowsTheLoadedStage)
{
    BoardFixture f;
    f.game->show(Dialog::BoardTable);
    EXPECT_EQ(f.host.boardTablesShown, 1);
    EXPECT_EQ(f.view().boardTable.state, BoardTable::State::Loading);
    const QString course = f.course();
    ASSERT_EQ(f.net.waiting.size(), 3u);
    EXPECT_EQ(line(f.net.waiting[0].request), "GET /api/courses/" + course);
    EXPECT_EQ(line(f.net.waiting[1].request), "GET /api/courses/" + course + "/runs?limit=20");
    EXPECT_EQ(line(f.net.waiting[2].request), "GET /api/courses/" + course + "/runs?player=Alice");

    // A line that could not be fetched is left out.
    QJsonArray top{QJsonObject{{"rank", 1}, {"name", "bad"}, {"hundredths", 400}, {"run", "../../etc"}}};
    for (int i = 1; i <= 20; ++i)
        top.append(QJsonObject{{"rank", i}, {"name", QStringLiteral("P%1").arg(i)}, {"hundredths", 500 + i},
                               {"date", "2025-03-01T12:04:17Z"}, {"run", QString(63, QLatin1Char('a')) + QString::number(i % 10)}});
    f.answer(json(200, {{"players", 31}}));
    f.answer(reply(200, QJsonDocument(top).toJson()));
    EXPECT_EQ(f.view().boardTable.state, BoardTable::State::Loading);
    const QJsonObject own{{"rank", 25}, {"name", "Alice"}, {"hundredths", 1200}, {"date", "2025-03-02T00:00:00Z"},
                          {"run", QString(64, QLatin1Char('e'))}};
    f.answer(reply(200, QJsonDocument(QJsonArray{own}).toJson()));
    const BoardTable& t = f.view().boardTable;
    EXPECT_EQ(t.state, BoardTable::State::Shown);
    EXPECT_EQ(t.stage, f.coursePath);
    EXPECT_EQ(t.players, 31);
    ASSERT_EQ(t.top.size(), 20u);
    EXPECT_EQ(t.top[0].name, QStringLiteral("P1"));
    EXPECT_EQ(t.top[0].dateMs, QDateTime(QDate(2025, 3, 1), QTime(12, 4, 17), Qt::UTC).toMSecsSinceEpoch());
    ASSERT_TRUE(t.own);
    EXPECT_EQ(t.own->rank, 25);

    // Another stage: its own table; what comes late for the former is dropped.
    f.game->loadStage(Series::New, 0);
    ASSERT_EQ(f.net.waiting.size(), 3u);
    const QString stage1 = QString::fromLatin1(courseChecksum(f.game->surface().picture()).toHex());
    EXPECT_EQ(line(f.net.waiting[0].request), "GET /api/courses/" + stage1);
    EXPECT_EQ(f.view().boardTable.stage, QStringLiteral("ステージ1"));
    EXPECT_TRUE(f.view().boardTable.top.empty());
    f.answer(refusal(404, "unknown-course", QStringLiteral("ありません。")));
    EXPECT_EQ(f.view().boardTable.state, BoardTable::State::NotOnBoard);

    // Closed: nothing more is asked when a stage loads.
    f.game->closeBoardTable();
    f.net.waiting.clear();
    f.game->loadStage(Series::New, 0);
    EXPECT_TRUE(f.net.waiting.empty());
    EXPECT_EQ(f.view().boardTable.state, BoardTable::State::Closed);
}

TEST(BoardTable, NoAnswerIsShownInTheTable)
{
    BoardFixture f;
    f.game->show(Dialog::BoardTable);
    f.answer(noAnswer(false));
    f.answer(noAnswer(false));
    f.answer(noAnswer(false));
    EXPECT_EQ(f.view().boardTable.state, BoardTable::State::Failed);
    EXPECT_TRUE(f.view().boardTable.note.contains(QStringLiteral("接続できません")));
}

// ---- a run of the table: the rival, a replay ----------------------------------------------

namespace {
// A genuine run of the test course, faster than the fixture's, as another player's game keeps it.
QByteArray friendsRun(double seconds)
{
    BoardFixture other{QString(), QString()};
    other.clearIn(seconds);
    return encodeBestRun(*other.game->parts().store.best());
}

void showTable(BoardFixture& f, const QString& run)
{
    f.game->show(Dialog::BoardTable);
    f.answer(json(200, {{"players", 2}}));
    f.answer(reply(200, QJsonDocument(QJsonArray{QJsonObject{
                                          {"rank", 1}, {"name", "Bob"}, {"hundredths", 600}, {"run", run}}})
                            .toJson()));
    f.answer(reply(200, "[]"));
}
} // namespace

// ライバルにする: the run is fetched, checked by the game's own verifier and kept
// as the stage's rival, and racing it is ticked; a forgery is refused with the
// verifier's reason and keeps nothing.
TEST(BoardRuns, ARunOfTheTableIsVerifiedAndKeptAsTheRival)
{
    const QByteArray bobs = friendsRun(6.0);
    BoardFixture f;
    f.clearIn(12.0);
    const QString run = QString(64, QLatin1Char('f'));
    showTable(f, run);

    // A forgery: the track moved through the wall, the file's trailer made good again.
    std::optional<BestRun> forged = decodeBestRun(bobs, nullptr);
    ASSERT_TRUE(forged);
    for (TrackPoint& p : forged->track.points)
        if (p.ms > forged->track.goMs && p.ms < forged->track.endMs)
            p.y = TestCourse::WallY;
    f.game->takeBoardRival(run);
    ASSERT_EQ(f.next(), "GET /api/runs/" + run);
    f.answer(reply(200, encodeBestRun(*forged)));
    EXPECT_FALSE(f.game->parts().store.haveRival());
    EXPECT_TRUE(f.view().boardTable.note.contains(QStringLiteral("正しい記録ではありません"))) << f.view().boardTable.note.toStdString();
    EXPECT_FALSE(f.game->parts().records.settings().raceRival);

    f.game->takeBoardRival(run);
    f.answer(reply(200, bobs));
    ASSERT_TRUE(f.game->parts().store.haveRival());
    EXPECT_EQ(f.game->parts().store.rival()->hundredths, 600u);
    EXPECT_EQ(f.game->parts().store.rival()->key, f.coursePath);
    EXPECT_TRUE(QFileInfo::exists(f.game->parts().store.rivalPathFor(f.coursePath)));
    EXPECT_TRUE(f.game->parts().records.settings().raceRival);
    EXPECT_TRUE(f.view().commands.raceRival.checked);
    EXPECT_EQ(f.profile.readString("Replay", "Rival", "<none>", 10, f.ini()), "1");
    EXPECT_TRUE(f.view().boardTable.note.contains(QStringLiteral("Bob")));
    EXPECT_EQ(f.game->parts().store.best()->hundredths, 1200u); // the own best stays

    // A name that is no run's is never put in a request.
    f.game->takeBoardRival(QStringLiteral("../players"));
    EXPECT_TRUE(f.net.waiting.empty());
}

// 再生: the run is fetched, verified and replayed; never over a run under way.
TEST(BoardRuns, ARunOfTheTableIsReplayedButNeverOverARun)
{
    const QByteArray bobs = friendsRun(6.0);
    BoardFixture f;
    const QString run = QString(64, QLatin1Char('f'));
    showTable(f, run);
    f.armAndGo();
    f.game->replayBoardRun(run);
    f.answer(reply(200, bobs));
    EXPECT_FALSE(f.game->parts().player.replaying());
    EXPECT_TRUE(f.game->parts().run.armed());
    EXPECT_TRUE(f.view().boardTable.note.contains(QStringLiteral("プレイ中")));
    f.game->release(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.settle();

    f.game->replayBoardRun(run);
    f.answer(reply(200, bobs));
    ASSERT_TRUE(f.game->parts().player.replaying());
    EXPECT_EQ(f.game->parts().player.replayed()->hundredths, 600u);
    EXPECT_FALSE(f.game->parts().store.haveRival());
    for (int i = 0; i < 1000 && f.game->parts().player.replaying(); ++i) {
        f.clock.advance(0.02);
        f.game->tick(GameClock::ReplayFrame);
    }
    EXPECT_FALSE(f.game->parts().player.replaying());
}

// An answer that comes after the game has gone reaches nothing: the run it
// was for still waits in the outbox for the next start.
TEST(BoardSending, AnAnswerAfterTheGameHasGoneIsDropped)
{
    FakeBoardNetwork::Done late;
    QString outbox;
    {
        BoardFixture f;
        f.keepToken();
        f.clearIn(12.0);
        f.game->sendToBoard();
        late = f.net.waiting.front().done;
        f.dir.setAutoRemove(false);
        outbox = f.outboxFolder();
    }
    late(ranked(1, 1));
    EXPECT_EQ(QDir(outbox).entryList({QStringLiteral("*.vxr")}, QDir::Files).size(), 1);
    QDir(outbox + "/..").removeRecursively();
}
