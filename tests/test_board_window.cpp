// The board in the game's window: the ランキング submenu of 記録, the settings
// dialog, the line beside the course that tells what the board said, and the
// table window with its choices, each over the model with a fake network.
#include "board_settings_dialog.h"
#include "board_window.h"
#include "fakes.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

QMenu* submenu(QMenu* in, const QString& caption)
{
    for (QAction* a : in->actions())
        if (a->text() == caption)
            return a->menu();
    return nullptr;
}

QMenu* boardMenu(GameWindow& w)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == QStringLiteral("記録(&R)"))
            return submenu(a->menu(), QStringLiteral("ランキング(&B)"));
    return nullptr;
}

BoardReply answerOf(int status, const QByteArray& body)
{
    BoardReply r;
    r.status = status;
    r.body = body;
    return r;
}

// The window's game on the fake network, its settings naming a board and a
// player, the test course loaded.
struct BoardWindowFixture : WindowFixture {
    FakeBoardNetwork net;
    BoardWindowFixture()
    {
        game().connectBoard(&net);
        game().parts().board.setFolder(dir.path());
        profile.writeString("Board", "Address", "http://127.0.0.1:8270", ini());
        profile.writeString("Board", "Name", "Alice", ini());
        game().loadCourse(QStringLiteral("/home/alice/course.bmp"), TestCourse().image());
        window.sync();
    }
    void answer(int status, const QByteArray& body, std::size_t at = 0)
    {
        net.answer(answerOf(status, body), at);
        window.sync();
    }
};

} // namespace

// 記録 → ランキング: the three items in order, their keys, and sending offered
// only with a best run to send.
TEST(BoardInTheWindow, TheSubmenuHoldsItsThreeItemsWithTheirKeys)
{
    BoardWindowFixture f;
    QMenu* menu = boardMenu(f.window);
    ASSERT_TRUE(menu);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    const struct {
        const char* caption;
        const char* keys;
    } expected[] = {{"ランキングを見る(&B)...", "Ctrl+L"}, {"ランキングに送る(&U)", "Ctrl+U"}, {"ランキングの設定(&O)...", ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(items[i]->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(expected[i].keys));
    }
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled()); // no best run yet
    EXPECT_TRUE(items[2]->isEnabled());

    // The settings item opens the dialog the game asks for.
    items[2]->trigger();
    auto* dialog = qobject_cast<BoardSettingsDialog*>(f.window.promptDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ランキングの設定"));
    EXPECT_EQ(dialog->address->text(), QStringLiteral("http://127.0.0.1:8270"));
    EXPECT_EQ(dialog->name->text(), QStringLiteral("Alice"));
    EXPECT_FALSE(dialog->autoSend->isChecked());
    EXPECT_FALSE(dialog->note->isVisibleTo(dialog));
    dialog->reject();
}

// What the dialog answers is stored; what is wrong opens it again with the
// reason shown and what was typed kept.
TEST(BoardInTheWindow, TheSettingsDialogStoresOrOpensAgainWithTheReason)
{
    BoardWindowFixture f;
    f.window.forward([&] { f.game().show(Dialog::BoardSettings); });
    auto* dialog = qobject_cast<BoardSettingsDialog*>(f.window.promptDialog());
    ASSERT_TRUE(dialog);
    dialog->address->setText(QStringLiteral("gopher://x"));
    dialog->name->setText(QStringLiteral("Bob"));
    dialog->autoSend->setChecked(true);
    dialog->okButton->click();
    auto* again = qobject_cast<BoardSettingsDialog*>(f.window.promptDialog());
    ASSERT_TRUE(again);
    EXPECT_NE(again, dialog);
    EXPECT_TRUE(again->note->isVisibleTo(again));
    EXPECT_TRUE(again->note->text().contains(QStringLiteral("http://")));
    EXPECT_EQ(again->address->text(), QStringLiteral("gopher://x"));
    EXPECT_EQ(f.profile.readString("Board", "Name", "", 50, f.ini()), "Alice");
    again->address->setText(QStringLiteral("127.0.0.1:9000"));
    again->okButton->click();
    EXPECT_FALSE(f.window.promptDialog());
    EXPECT_EQ(f.profile.readString("Board", "Address", "", 50, f.ini()), "http://127.0.0.1:9000");
    EXPECT_EQ(f.profile.readString("Board", "Name", "", 50, f.ini()), "Bob");
    EXPECT_EQ(f.profile.readString("Board", "AutoSend", "", 50, f.ini()), "1");
}

// The line beside the course: hidden until the board has said something, on
// the side panel below the best time, never taking the pointer from the course.
TEST(BoardInTheWindow, ThePanelTellsWhatTheBoardSaid)
{
    BoardWindowFixture f;
    auto* status = f.window.view()->findChild<QLabel*>(QStringLiteral("boardStatus"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isVisibleTo(f.window.view()));
    EXPECT_GE(status->geometry().left(), CourseWidth);
    EXPECT_TRUE(f.window.view()->rect().contains(status->geometry()));
    auto* best = f.window.view()->findChild<QLabel*>(QStringLiteral("bestTime"));
    EXPECT_GE(status->geometry().top(), best->geometry().bottom());
    EXPECT_TRUE(status->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A best run sent, the board's answer shown.
    FakeHost host;
    f.window.forward([&] { clearTestCourse(f.game(), host, f.clock, 8.0); });
    EXPECT_FALSE(status->isVisibleTo(f.window.view()));
    f.window.forward([&] { f.game().sendToBoard(); });
    EXPECT_TRUE(status->isVisibleTo(f.window.view()));
    EXPECT_EQ(status->text(), QStringLiteral("送信中…"));
    f.answer(0, {}); // the registration: no answer
    EXPECT_EQ(status->text(), QStringLiteral("接続できません\n送信待ち 1件"));
    EXPECT_TRUE(status->accessibleName().startsWith(QStringLiteral("ランキング: ")));
}

// The table window: the top lines, the player's own line marked below them,
// the best line chosen at first; its buttons reach the game with the chosen
// run; closed, the game stops following.
TEST(BoardInTheWindow, TheTableWindowShowsTheTableAndItsChoicesReachTheGame)
{
    BoardWindowFixture f;
    f.window.forward([&] { f.game().show(Dialog::BoardTable); });
    BoardWindow* table = f.window.boardWindow();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->windowTitle(), QStringLiteral("ランキング - Zorvak"));
    EXPECT_FALSE(table->isModal());
    ASSERT_EQ(f.net.waiting.size(), 3u);
    const QString bob = QString(64, QLatin1Char('b')), carol = QString(64, QLatin1Char('c')),
                  alice = QString(64, QLatin1Char('a'));
    const auto entry = [](int rank, const char* name, int hundredths, const QString& run) {
        return QJsonObject{{"rank", rank}, {"name", name}, {"hundredths", hundredths}, {"date", "2025-03-01T12:04:17Z"},
                           {"run", run}};
    };
    // The player's own line comes first, alone; then the top.
    f.answer(200, R"({"players": 40})");
    f.answer(200, QJsonDocument(QJsonArray{entry(33, "Alice", 1200, alice)}).toJson(), 1);
    EXPECT_EQ(table->chosenRun(), alice);
    f.answer(200, QJsonDocument(QJsonArray{entry(1, "Bob", 612, bob), entry(2, "<b>Carol</b>", 700, carol)}).toJson());
    ASSERT_EQ(table->lines->rowCount(), 3);
    EXPECT_EQ(table->lines->item(0, 1)->text(), QStringLiteral("Bob"));
    EXPECT_EQ(table->lines->item(0, 2)->text(), QStringLiteral("6.12秒"));
    EXPECT_EQ(table->lines->item(1, 1)->text(), QStringLiteral("<b>Carol</b>")); // a name is text, never markup
    EXPECT_EQ(table->lines->item(2, 0)->text(), QStringLiteral("33位"));
    EXPECT_TRUE(table->lines->item(2, 1)->font().bold());
    EXPECT_FALSE(table->lines->item(0, 1)->font().bold());
    EXPECT_TRUE(table->heading->text().contains(QStringLiteral("course.bmp")));
    EXPECT_TRUE(table->heading->text().contains(QStringLiteral("40人")));
    EXPECT_EQ(table->chosenRun(), bob);

    table->rivalButton->click();
    ASSERT_EQ(f.net.waiting.size(), 1u);
    EXPECT_EQ(f.net.waiting.front().request.url.path(), "/api/runs/" + bob);
    f.answer(404, R"({"code": "unknown-run", "reason": "その記録はありません。"})");
    EXPECT_TRUE(table->note->text().contains(QStringLiteral("その記録はありません。")));
    // The player's choice stays through a new answer of the table.
    table->lines->selectRow(1);
    f.window.forward([&] { f.game().show(Dialog::BoardTable); });
    ASSERT_EQ(f.net.waiting.size(), 3u);
    f.answer(200, R"({"players": 41})");
    f.answer(200, QJsonDocument(QJsonArray{entry(1, "Dave", 500, QString(64, QLatin1Char('d'))),
                                           entry(2, "Bob", 612, bob), entry(3, "<b>Carol</b>", 700, carol)})
                      .toJson());
    f.answer(200, QJsonDocument(QJsonArray{entry(34, "Alice", 1200, alice)}).toJson());
    EXPECT_EQ(table->chosenRun(), carol);
    table->replayButton->click();
    ASSERT_EQ(f.net.waiting.size(), 1u);
    EXPECT_EQ(f.net.waiting.front().request.url.path(), "/api/runs/" + carol);

    table->close();
    EXPECT_EQ(f.game().view().boardTable.state, BoardTable::State::Closed);
}
