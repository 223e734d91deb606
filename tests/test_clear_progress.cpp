// Stage clear, best times and the progression of both series.
#include "bestrunfile.h"
#include "fakes.h"
#include "numbertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Clears the loaded course after `seconds` of run time.
void clearAfter(GameFixture& f, double seconds, MouseButton button = MouseButton::Left)
{
    f.armAndGo(button);
    f.clock.advance(seconds);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
}

QString setting(GameFixture& f, const QString& section, const QString& key)
{
    return f.profile.readString(section, key, "<none>", 50, f.ini());
}

} // namespace

// ---- the steps: a sequence of prompts the game waits on, never inside a call ----

TEST(Steps, EachPromptWaitsForItsAnswerAndWhatAStepAddsComesNext)
{
    QStringList done;
    Steps steps;
    const auto say = [&](const char* text) { steps.show(message(QString::fromUtf8(text))); };
    say("A");
    steps.then([&] {
        done << "after A";
        say("B");
        steps.then([&] { done << "after B"; });
    });
    say("C");
    steps.then([&] { done << "after C"; });
    QStringList shown;
    for (int guard = 0; steps.current() && guard < 10; ++guard) {
        shown << steps.current()->text;
        const int serial = steps.current()->serial;
        steps.answer(serial + 1, {}); // an answer to another prompt changes nothing
        ASSERT_EQ(steps.current()->serial, serial);
        steps.answer(serial, {});
    }
    EXPECT_EQ(shown, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(done, (QStringList{"after A", "after B", "after C"}));
    EXPECT_TRUE(steps.empty());
    // With nothing waiting, a step runs at once.
    steps.then([&] { done << "at once"; });
    EXPECT_EQ(done.last(), "at once");
}

TEST(Steps, AQuestionsAnswerDecidesWhatFollows)
{
    for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        Steps steps;
        QStringList done;
        steps.show(question(QStringLiteral("?"), true), [&](const Answer& a) {
            if (a.button == MsgResult::Yes)
                steps.show(message(QStringLiteral("yes")));
            done << "answered";
        });
        steps.then([&] { done << "then"; });
        steps.answer(steps.current()->serial, {answer, std::nullopt, std::nullopt});
        if (answer == MsgResult::Yes) {
            // What Yes added comes before what was queued after the question.
            EXPECT_EQ(done, (QStringList{"answered"}));
            ASSERT_TRUE(steps.current());
            EXPECT_EQ(steps.current()->text, "yes");
            steps.answer(steps.current()->serial, {});
        }
        EXPECT_EQ(done, (QStringList{"answered", "then"})) << (answer == MsgResult::Yes ? "Yes" : "No");
        EXPECT_TRUE(steps.empty());
    }
}

// While a clear's message waits for the player, the game goes on from the event
// loop: the hazards move behind it, and what follows the message (the progress
// stored) happens only once it is answered.
TEST(StageClear, TheMessagesWaitForTheirAnswersWhileTheHazardsMoveOn)
{
    GameFixture f(Start::Yes);
    Game& game = *f.game; // answered by hand below
    game.parts().records.setLevel(Series::New, 2);
    f.loadCourse(TestCourse{}, "ステージ3"); // the shutter
    game.parts().progression.advance(QStringLiteral("ステージ3"), false);
    QStringList shown;
    for (int guard = 0; guard < 10; ++guard) {
        const QImage before = game.surface().image().copy();
        game.tick(GameClock::Hazards);
        if (!game.view().prompt)
            break;
        EXPECT_NE(game.surface().image(), before) << "the shutter stood still behind a message";
        // On disk from the goal on; shown (the menu item opened) once the keyword is answered.
        EXPECT_EQ(setting(f, "Settei", "NSCleared"), Records::progressCode(Series::New, 3)) << "not kept at the goal";
        EXPECT_EQ(game.parts().records.level(Series::New), 2);
        shown << game.view().prompt->text;
        game.answer(game.view().prompt->serial, {});
    }
    EXPECT_EQ(shown, (QStringList{"ステージ４へ進めるようになりました", "主催者：さすが前回優勝者ですな",
                                  "作者：挑戦者も８割がた脱落しましたよ", "キーワードは [ PUBLIC ] です"}));
    EXPECT_EQ(game.parts().records.level(Series::New), 3);
    EXPECT_EQ(setting(f, "Settei", "NSCleared"), Records::progressCode(Series::New, 3));
}

TEST(StageClear, SequenceForACustomCourse)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{}, f.dir.filePath("course.bmp"));
    f.armAndGo();
    f.clock.advance(12.345);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    // 1500 circles, built up over many frames.
    EXPECT_GE(f.settle(), 150);
    EXPECT_EQ(f.host.messageTexts(),
              QStringList({"ステージクリア！  12.35秒です！", "ベストタイムを更新しました"}));
    EXPECT_EQ(f.host.clearLines, QStringList{"よくやりましたね。今度からはベストタイムに挑戦！"});
    EXPECT_EQ(f.game->view().clearTime, 1235);
    EXPECT_EQ(f.game->view().bestTime, 1235);
    EXPECT_EQ(f.game->view().bestTimeText, " 12.35秒");
    EXPECT_EQ(setting(f, "HighScore", f.dir.filePath("course.bmp")), "1235");
    QFile ini(f.ini());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("course.bmp= 1235")); // the stored text carries its blank
    EXPECT_FALSE(f.game->parts().run.armed());
    EXPECT_FALSE(f.game->parts().run.countingDown());
    // The clock label keeps its last second; the run clock keeps ticking.
    EXPECT_TRUE(f.game->view().signs.clockRunning);
}

// New-series stage 1 as the game knows it (its name, level and messages), its
// legend played on a test picture with the same colours.
static void loadStage1OnATestPicture(GameFixture& f)
{
    f.game->loadStage(Series::New, 0);
    TestCourse c;
    c.start = f.game->parts().run.legend().start;
    c.goal = f.game->parts().run.legend().goal;
    c.path = f.game->parts().run.legend().path;
    f.loadCourse(c, "ステージ1");
}

TEST(StageClear, SequenceForABuiltInStageEndsInItsProgression)
{
    GameFixture f(Start::Yes);
    loadStage1OnATestPicture(f);
    clearAfter(f, 9.5);
    EXPECT_EQ(f.host.messageTexts(),
              QStringList({"ステージクリア！  9.5秒です！", "ベストタイムを更新しました", "ステージ２へ進めるようになりました",
                           "キーワードは [ GRID ] です"}));
    EXPECT_EQ(f.host.clearLines, QStringList{"まだまだ簡単だな"});
}

// What a clear earns is on disk as the run reaches the goal, before the first
// frame of its burst: the best time, the next stage's level and the best run.
// A game ended at any moment after that (here: dropped in the middle of the
// burst, as a program ended from outside leaves it) loses none of it; what the
// player sees of it (the side panel, the menu item opened) comes with the
// messages, as before.
TEST(StageClear, WhatAClearEarnsIsOnDiskAsTheRunReachesTheGoal)
{
    GameFixture f(Start::Yes);
    loadStage1OnATestPicture(f);
    f.armAndGo();
    f.clock.advance(9.5);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    ASSERT_TRUE(f.game->view().clocks.burstFrames) << "the burst is under way";
    EXPECT_FALSE(f.game->view().prompt);

    EXPECT_EQ(setting(f, "HighScore", "ステージ1"), "950");
    EXPECT_EQ(setting(f, "Settei", "NSCleared"), Records::progressCode(Series::New, 1));
    const QString run = QDir(f.dir.filePath("Replays")).filePath(bestRunFileName(QStringLiteral("ステージ1")));
    EXPECT_TRUE(QFileInfo::exists(run)) << "the best run was not kept";
    // Shown later, as before.
    EXPECT_EQ(f.game->parts().records.level(Series::New), 0);
    EXPECT_FALSE(f.game->view().commands.newStages[1].enabled);

    // Ended in the middle of the burst: the next start has it all.
    f.game = std::unique_ptr<Game>();
    GameFixture next(Start::No);
    QFile::remove(next.ini());
    ASSERT_TRUE(QFile::copy(f.ini(), next.ini()));
    ASSERT_TRUE(QDir().mkpath(next.dir.filePath("Replays")));
    ASSERT_TRUE(QFile::copy(run, QDir(next.dir.filePath("Replays")).filePath(QFileInfo(run).fileName())));
    next.game->startUp();
    next.settle();
    EXPECT_EQ(next.game->parts().records.level(Series::New), 1);
    EXPECT_TRUE(next.game->view().commands.newStages[1].enabled);
    next.game->loadStage(Series::New, 0);
    EXPECT_EQ(next.game->view().bestTime, 950);
}

TEST(StageClear, TimesAreShownWithNumberText)
{
    const struct { double run; const char* text; } cases[] = {{0.85, " .85"}, {12.0, " 12"}, {12.004, " 12"}};
    for (const auto& c : cases) {
        GameFixture f(Start::Yes);
        f.loadCourse(TestCourse{}, "x");
        clearAfter(f, c.run);
        ASSERT_FALSE(f.host.messages.empty());
        EXPECT_EQ(f.host.messages[0].text, QString("ステージクリア！ ") + c.text + "秒です！");
    }
}

TEST(StageClear, ATimeEqualToTheBestIsNoNewBest)
{
    GameFixture f(Start::Yes);
    f.profile.writeString("HighScore", "x", " 1000", f.ini());
    f.loadCourse(TestCourse{}, "x");
    clearAfter(f, 10.0);
    EXPECT_EQ(f.host.messageTexts(), QStringList{"ステージクリア！  10秒です！"});
    EXPECT_EQ(setting(f, "HighScore", "x"), "1000");
    EXPECT_EQ(f.game->view().bestTimeText, "10秒");
}

TEST(StageClear, AGoalReachedDuringTheCountdownIsTimedFromThePress)
{
    GameFixture f(Start::Yes);
    // Before "Go!" the goal can be reached only where it touches the start area.
    const auto goalBesideTheStart = [&] { f.game->surface().fillBox(60, 160, 69, 200, TestCourse{}.goal); };
    f.loadCourse(TestCourse{}, "x");
    goalBesideTheStart();
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.clock.advance(0.4);
    f.game->move(64, TestCourse::MidY);
    EXPECT_EQ(f.game->view().clearTime, 40);
    f.loadCourse(TestCourse{}, "y");
    goalBesideTheStart();
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.game->move(64, TestCourse::MidY); // no time at all
    EXPECT_GT(f.game->view().clearTime, 0.0f);
}

// ---- progression ----------------------------------------------------------

struct ProgressRow {
    const char* stage;
    bool old;
    int required;
    QStringList unlockMessages;
    const char* leftKeyword;
    const char* rightKeyword;
    int nextItem;
    const char* code; // stored on the first clear; every player's saved progress holds these
};

class UnlockingStage : public ::testing::TestWithParam<ProgressRow> {};

TEST_P(UnlockingStage, FirstClearUnlocksAndASecondShowsOnlyTheKeyword)
{
    const ProgressRow row = GetParam();
    GameFixture f(Start::Yes);
    f.game->parts().records.setLevel(row.old ? Series::Old : Series::New, row.required);
    f.game->loadCourse(QString::fromUtf8(row.stage), f.game->surface().picture());
    f.game->parts().run.setRightButtonRun(false);
    f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
    QStringList expected = row.unlockMessages;
    expected << row.leftKeyword;
    EXPECT_EQ(f.host.messageTexts(), expected);
    const std::int16_t level = row.old ? f.game->parts().records.level(Series::Old) : f.game->parts().records.level(Series::New);
    EXPECT_EQ(level, row.required + 1);
    EXPECT_EQ(setting(f, "Settei", row.old ? "Cleared" : "NSCleared"), row.code);
    const CommandState& next = row.old ? f.game->view().commands.oldStages[row.nextItem] : f.game->view().commands.newStages[row.nextItem];
    EXPECT_TRUE(next.enabled);
    EXPECT_TRUE(next.visible);

    // A second clear (with the right button this time): the keyword only.
    f.host.messages.clear();
    f.game->parts().run.setRightButtonRun(true);
    f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
    EXPECT_EQ(f.host.messageTexts(), QStringList{row.rightKeyword});
    EXPECT_EQ(row.old ? f.game->parts().records.level(Series::Old) : f.game->parts().records.level(Series::New), row.required + 1);

    // The code restores the level at the next start.
    GameFixture g;
    QFile::copy(f.ini(), g.ini());
    g.game->startUp();
    g.settle();
    EXPECT_EQ(row.old ? g.game->parts().records.level(Series::Old) : g.game->parts().records.level(Series::New), row.required + 1);
    EXPECT_TRUE((row.old ? g.game->view().commands.oldStages[row.nextItem] : g.game->view().commands.newStages[row.nextItem]).enabled);
}

INSTANTIATE_TEST_SUITE_P(
    AllUnlockingStages, UnlockingStage,
    ::testing::Values(
        ProgressRow{"旧ステージ1", true, 0, {"旧ステージ２へ進めるようになりました"}, "キーワードは [ VC++ ] です",
                    "キーワードは [ VB ] です", 1, "K7QX2MWD"},
        ProgressRow{"旧ステージ2", true, 1, {"旧ステージ３へ進めるようになりました"}, "キーワードは [ DIRECTX ] です",
                    "キーワードは [ ACTIVEX ] です", 2, "R4TZ9PHC"},
        ProgressRow{"旧ステージ3", true, 2, {"旧ステージ４へ進めるようになりました", "旧ステージとはいえここは気が抜けないぞ"},
                    "キーワードは [ GAMESDK ] です", "キーワードは [ WIN32SDK ] です", 3, "V8NJ3YLE"},
        ProgressRow{"旧ステージ4", true, 3,
                    {"主催者：まさか旧時代とはいえ４つのステージをすべてクリアしてしまうとは・・・", "作者：暇な人もいるもんですね",
                     "主催者：こうなったら「当時の」最新技術を駆使して（？）つくった・・・", "主催者：自動追尾システム塔載・・・",
                     "作者：旧最終ステージに挑戦していただきましょう", "旧最終ステージがプレイできるようになりました"},
                    "キーワードは [ MMAPI ] です", "キーワードは [ 32API ] です", 4, "B5FW6GUA"},
        ProgressRow{"ステージ1", false, 0, {"ステージ２へ進めるようになりました"}, "キーワードは [ GRID ] です",
                    "キーワードは [ DATABASE ] です", 1, "3A9F1C"},
        ProgressRow{"ステージ2", false, 1, {"ステージ３へ進めるようになりました", "主催者：ここからは今までと一味違うぞ"},
                    "キーワードは [ OCX ] です", "キーワードは [ VBX ] です", 2, "D4172B"},
        ProgressRow{"ステージ3", false, 2,
                    {"ステージ４へ進めるようになりました", "主催者：さすが前回優勝者ですな", "作者：挑戦者も８割がた脱落しましたよ"},
                    "キーワードは [ PUBLIC ] です", "キーワードは [ PRIVATE ] です", 3, "6E02F8"},
        ProgressRow{"ステージ4", false, 3,
                    {"ステージ５へ進めるようになりました", "主催者：こ、ここまで来るとは", "作者：もう挑戦者も数えるほどしかいないな",
                     "主催者：しょうがない、あれを出すか、"},
                    "キーワードは [ FUNCTION ] です", "キーワードは [ SUB ] です", 4, "B7C5E3"},
        ProgressRow{"ステージ5", false, 4,
                    {"ステージ５までをクリアしました", "主催者：・・・・・・", "主催者：ス、ステージ５までクリアしおった",
                     "作者：もうそろそろあの出番のようだな", "主催者：そのようだな、よし最後まで残った君のために",
                     "作者：この最新技術の粋を集めた最強のステージに挑戦してもらおう",
                     "主催者：最終兵器「プラズマエネルギー粒子放射拡散波動砲」搭載ステージだぁ", "最終ステージ登場！"},
                    "キーワードは [ LIB ] です", "キーワードは [ DLL ] です", 5, "18DA64"}));

TEST(Progression, InformationIconsWhereMarked)
{
    GameFixture f(Start::Yes);
    f.game->parts().records.setLevel(Series::New, 4);
    f.game->loadCourse("ステージ5", f.game->surface().picture());
    f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
    ASSERT_EQ(f.host.messages.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(f.host.messages[i].icon, i == 7 ? MsgIcon::Information : MsgIcon::None) << i;
}

TEST(Progression, FinalStagesTellTheWholeStoryEveryTime)
{
    const struct { const char* stage; int count; const char* keyword; } finals[] = {
        {"旧ファイナルステージ", 4, "キーワードは [ MSN ] です"},
        {"ファイナルステージ", 8, "キーワードは [ ZORVAK ] です"},
    };
    for (const auto& fin : finals) {
        GameFixture f(Start::Yes);
        f.game->parts().records.setLevel(Series::Old, 4);
        f.game->parts().records.setLevel(Series::New, 5);
        f.game->loadCourse(QString::fromUtf8(fin.stage), f.game->surface().picture());
        for (int round = 0; round < 2; ++round) {
            f.host.messages.clear();
            f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
            ASSERT_EQ(f.host.messages.size(), std::size_t(fin.count + 1));
            EXPECT_EQ(f.host.messages.back().text, fin.keyword);
        }
        EXPECT_EQ(f.game->parts().records.level(Series::Old), 4);
        EXPECT_EQ(f.game->parts().records.level(Series::New), 5);
    }
}

TEST(Progression, ACustomCourseHasNoStory)
{
    GameFixture f(Start::Yes);
    f.game->loadCourse("/home/player/ステージ1", f.game->surface().picture());
    f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(Progression, RestoringCodes)
{
    const QString o3 = QStringLiteral("V8NJ3YLE"), n2 = QStringLiteral("D4172B");
    const struct { QString cleared, nsCleared; int old, neu; } cases[] = {
        {o3, n2, 3, 2},
        {"  " + o3 + "  ", n2.toLower(), 3, 2},
        {o3 + "XYZ", n2 + "Z", 3, 2},           // a valid code followed by more characters counts
        {o3.left(7), n2.left(5), 0, 0},          // shorter does not
        {o3.left(7) + "?", "0" + n2, 0, 2},      // a different character does not; a leading zero reads the same number
        {QString(), n2, 0, 2},                   // the series are independent
        {"B5FW6GUA", QString(), 4, 0},
        {"K7QX2MWD", "18DA64", 1, 5},
        {"R4TZ9PHC", "3A9F1C", 2, 1},
        {QString(), "6E02F8", 0, 3},
        {QString(), "B7C5E3", 0, 4},
        {"4", "5", 0, 0},                        // plain numbers do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.cleared + " / " + c.nsCleared).toStdString());
        GameFixture f;
        if (!c.cleared.isNull())
            f.profile.writeString("Settei", "Cleared", c.cleared, f.ini());
        if (!c.nsCleared.isNull())
            f.profile.writeString("Settei", "NSCleared", c.nsCleared, f.ini());
        f.game->startUp();
        f.settle();
        EXPECT_EQ(f.game->parts().records.level(Series::Old), c.old);
        EXPECT_EQ(f.game->parts().records.level(Series::New), c.neu);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.game->view().commands.oldStages[i].enabled, i <= c.old);
        EXPECT_EQ(f.game->view().commands.oldStages[4].visible, c.old == 4);
        EXPECT_EQ(f.game->view().commands.newStages[5].visible, c.neu == 5);
    }
}

TEST(Progression, TheLevelNeverFalls)
{
    GameFixture f(Start::Yes);
    f.game->parts().records.setLevel(Series::New, 3);
    f.game->loadCourse("ステージ1", f.game->surface().picture());
    f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());
    EXPECT_EQ(f.game->parts().records.level(Series::New), 3);
    EXPECT_EQ(setting(f, "Settei", "NSCleared"), "<none>");
}

// Every player's stored progress holds these codes: a changed code would
// silently reset it.
TEST(Progression, TheStoredCodesOfEveryLevel)
{
    const char* const oldCodes[] = {"K7QX2MWD", "R4TZ9PHC", "V8NJ3YLE", "B5FW6GUA"};
    const char* const newCodes[] = {"3A9F1C", "D4172B", "6E02F8", "B7C5E3", "18DA64"};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(Records::progressCode(Series::Old, k), oldCodes[k - 1]) << k;
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(Records::progressCode(Series::New, k), newCodes[k - 1]) << k;
    for (int k : {-1, 0, 5, 6})
        EXPECT_TRUE(Records::progressCode(Series::Old, k).isEmpty()) << k;
    for (int k : {-1, 0, 6})
        EXPECT_TRUE(Records::progressCode(Series::New, k).isEmpty()) << k;

    // Each stored code restores its level from a settings file written by hand.
    for (int k = 1; k <= 5; ++k) {
        GameFixture f;
        if (k <= 4)
            f.profile.writeString("Settei", "Cleared", oldCodes[k - 1], f.ini());
        f.profile.writeString("Settei", "NSCleared", newCodes[k - 1], f.ini());
        f.game->startUp();
        f.settle();
        EXPECT_EQ(f.game->parts().records.level(Series::Old), k <= 4 ? k : 0) << k;
        EXPECT_EQ(f.game->parts().records.level(Series::New), k) << k;
    }
}
