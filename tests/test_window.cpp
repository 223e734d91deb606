// The game window and its dialogs as the player sees them: the menu bar built
// from the window's own table over the game's commands, the side-panel labels, the forwarding of mouse, key and
// menu events to the model, the layouts of the clear, about and colour dialogs,
// and where the settings file is kept.
#include "about_dialog.h"
#include "colour_check_dialog.h"
#include "colour_swatch.h"
#include "course.h"
#include "fakes.h"
#include "window_fixture.h"
#include "picture.h"
#include "bestrunfile.h"
#include "stage_clear_dialog.h"
#include "window.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <gtest/gtest.h>

namespace {

// Closes every modal dialog or message box as it opens and records what it was:
// its title, and for a message box its text, for a clear dialog its line.
struct ModalRecorder {
    QStringList titles;
    QStringList texts;
    QTimer timer;

    ModalRecorder()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            titles << dialog->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                texts << box->text();
            else if (auto* clear = qobject_cast<StageClearDialog*>(dialog))
                texts << clear->lineLabel->text();
            else
                texts << QString();
            dialog->reject();
        });
        timer.start();
    }
};

// The menu bar depth first, as the window shows it.
void flatten(const QList<QAction*>& actions, int depth, std::vector<std::pair<int, QAction*>>& out)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        out.emplace_back(depth, a);
        if (a->menu())
            flatten(a->menu()->actions(), depth + 1, out);
    }
}

std::vector<std::pair<int, QAction*>> menuRows(GameWindow& w)
{
    std::vector<std::pair<int, QAction*>> rows;
    flatten(w.menuBar()->actions(), 0, rows);
    return rows;
}

QAction* findAction(GameWindow& w, const QString& caption, int nth = 0)
{
    for (auto& [depth, a] : menuRows(w))
        if (a->text() == caption && nth-- == 0)
            return a;
    return nullptr;
}

} // namespace

// Every item can be reached: it hangs from the bar through menus that open,
// carries a mnemonic, and the game's commands each have their item (the
// stages of both series, every choice of each group, the best-run items), a
// stage item open or offered exactly as the game says.
TEST(GameWindowMenus, EveryItemIsReachableFromTheBarAndEveryCommandHasOne)
{
    WindowFixture f;
    const auto rows = menuRows(f.window);
    std::map<const QMenu*, int> depthOf;
    for (const auto& [depth, a] : rows) {
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_FALSE(a->text().isEmpty());
        // A mnemonic: "&" before a letter or digit.
        const qsizetype amp = a->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0);
        EXPECT_TRUE(a->text().at(amp + 1).isLetterOrNumber());
        if (a->menu())
            depthOf[a->menu()] = depth;
        // Its menu hangs from the bar (depth 0) or from a menu one level up.
        if (depth > 0) {
            const QMenu* parent = nullptr;
            for (const auto& [d, other] : rows)
                if (other->menu() && other->menu()->actions().contains(a))
                    parent = other->menu();
            ASSERT_TRUE(parent);
            EXPECT_EQ(depthOf.at(parent), depth - 1);
        }
    }
    // The game's commands, each with its item: how many items each menu holds.
    const struct {
        const char* menu;
        int occurrence;
        int items;
    } menus[] = {{"旧標準ステージ(&D)", 0, 5}, {"新標準ステージ(&N)", 0, 6}, {"サウンド(&M)", 0, 2},
                 {"失敗したとき円を描く回数(&C)", 0, 4}, {"カーソル形状(&K)", 0, 3}, {"カウントスピード(&C)", 0, 4},
                 {"拡大(&Z)", 0, 3}, {"記録(&R)", 0, 9}, {"ランキング(&B)", 0, 3}};
    for (const auto& m : menus) {
        QAction* action = findAction(f.window, QString::fromUtf8(m.menu), m.occurrence);
        ASSERT_TRUE(action && action->menu()) << m.menu;
        EXPECT_EQ(action->menu()->actions().size(), m.items) << m.menu;
    }
    // A stage's item is open when the game opens it, offered when it offers it.
    const GameCommands& commands = f.game().view().commands;
    const QList<QAction*> oldStages = findAction(f.window, QStringLiteral("旧標準ステージ(&D)"))->menu()->actions();
    const QList<QAction*> newStages = findAction(f.window, QStringLiteral("新標準ステージ(&N)"))->menu()->actions();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(oldStages[i]->isEnabled(), commands.oldStages[i].enabled) << i;
        EXPECT_EQ(oldStages[i]->isVisible(), commands.oldStages[i].visible) << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(newStages[i]->isEnabled(), commands.newStages[i].enabled) << i;
        EXPECT_EQ(newStages[i]->isVisible(), commands.newStages[i].visible) << i;
    }
    EXPECT_FALSE(oldStages[4]->isVisible()); // a fresh start: the finals are not offered
    EXPECT_FALSE(newStages[1]->isEnabled()); // nor the second stages open
}

// The ticks follow the settings: each group's tick is on the choice the
// settings file holds at start-up, and a choice moves it and is stored.
TEST(GameWindowMenus, TheTicksFollowTheSettings)
{
    const struct {
        const char* key;
        QStringList items;
    } groups[] = {
        {"Sound", {"Beep音(&B)", "Wav ファイル(&E)"}},
        {"Circle", {"200回(&3)", "350回(&5)", "500回(&1)", "1000回(&2)"}},
        {"Cursor", {"Zorvak(&B)", "普通の矢印(&Y)", "十字(&J)"}},
        {"CountSpeed", {"速い(&H)", "少し速い(&S)", "普通(&N)", "遅い(&O)"}},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.key);
        for (int stored = 0; stored < g.items.size(); ++stored) {
            WindowFixture f;
            f.profile.writeString(QStringLiteral("Settei"), QString::fromLatin1(g.key), QString::number(stored), f.ini());
            f.window.forward([&] { f.game().startUp(); });
            settleBurst(f.window);
            const auto ticked = [&] {
                QList<int> on;
                for (int i = 0; i < g.items.size(); ++i)
                    if (findAction(f.window, g.items[i])->isChecked())
                        on << i;
                return on;
            };
            EXPECT_EQ(ticked(), QList<int>{stored});
            const int chosen = (stored + 1) % int(g.items.size());
            findAction(f.window, g.items[chosen])->trigger();
            EXPECT_EQ(ticked(), QList<int>{chosen});
            EXPECT_EQ(f.profile.readString(QStringLiteral("Settei"), QString::fromLatin1(g.key), QString(), 50, f.ini()),
                      QString::number(chosen));
        }
    }
}

TEST(GameWindowMenus, ChangesToTheModelsItemsShowAfterSync)
{
    WindowFixture f;
    // Progress another copy of the game stored (shown at the next course load),
    // and the beep chosen.
    f.game().parts().records.storeLevel(Series::Old, 4);
    f.game().parts().records.storeLevel(Series::New, 1);
    f.game().loadCourse(QStringLiteral("テストコース"), TestCourse().image());
    f.game().choose(Choice::Sound, 0);
    f.window.sync();
    QAction* oldFinal = findAction(f.window, QStringLiteral("ファイナルステージ(&5)"));
    ASSERT_TRUE(oldFinal);
    EXPECT_TRUE(oldFinal->isVisible() && oldFinal->isEnabled());
    EXPECT_TRUE(findAction(f.window, QStringLiteral("ステージ２(&2)"), 1)->isEnabled());
    EXPECT_TRUE(findAction(f.window, QStringLiteral("Beep音(&B)"))->isChecked());
    EXPECT_FALSE(findAction(f.window, QStringLiteral("Wav ファイル(&E)"))->isChecked());
}

TEST(GameWindowMenus, ChoosingASettingRunsItsHandlerAndTheTicksFollowTheModel)
{
    WindowFixture f;
    QAction* circles200 = findAction(f.window, QStringLiteral("200回(&3)"));
    ASSERT_TRUE(circles200);
    circles200->trigger();
    EXPECT_EQ(f.game().parts().records.settings().failureCircles(), 200);
    EXPECT_EQ(f.profile.readString("Settei", "Circle", "", 50, f.ini()), "0");
    const char* circleItems[] = {"200回(&3)", "350回(&5)", "500回(&1)", "1000回(&2)"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(findAction(f.window, QString::fromUtf8(circleItems[i]))->isChecked(), i == 0) << i;

    // Triggering the ticked item again leaves it ticked: the model decides.
    circles200->trigger();
    EXPECT_TRUE(circles200->isChecked());

    const struct { const char* item; Qt::CursorShape shape; } pointers[] = {
        {"十字(&J)", Qt::CrossCursor}, {"普通の矢印(&Y)", Qt::ArrowCursor}, {"Zorvak(&B)", Qt::BitmapCursor}};
    for (const auto& p : pointers) {
        findAction(f.window, QString::fromUtf8(p.item))->trigger();
        EXPECT_EQ(f.window.view()->cursor().shape(), p.shape) << p.item;
    }
    // The stick's tip, its top-left pixel, is the hot spot.
    EXPECT_EQ(f.window.view()->cursor().hotSpot(), QPoint(0, 0));
}

TEST(GameWindowLayout, ClientAreaCaptionAndFrame)
{
    WindowFixture f;
    f.show();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Zorvak v2.0"));
    EXPECT_EQ(f.window.view()->size(), QSize(618, 360));
    EXPECT_EQ(f.window.view()->mapToGlobal(QPoint(0, 0)), QPoint(13, 113));
    EXPECT_EQ(f.window.minimumSize(), f.window.maximumSize());
    const Qt::WindowFlags flags = f.window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // At start the side panel is black.
    EXPECT_EQ(f.window.view()->grab().toImage().pixelColor(610, 350), QColor(Qt::black));

    f.game().loadCourse(QStringLiteral("ステージ1"), TestCourse().image());
    f.window.sync();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Zorvak v2.0 ステージ1"));
}

TEST(GameWindowLayout, SidePanelLabelsStandInTheirPlaces)
{
    WindowFixture f;
    const struct {
        const char* name;
        int pixelSize;
        bool visible;
        QString text;
    } labels[] = {
        {"clock", 64, false, QString()},
        {"goSign", 96, false, QStringLiteral("Go!")},
        {"goShadow", 96, false, QStringLiteral("Go!")},
        {"limitCaption", 24, false, QStringLiteral("制限時間")}, // shown by the first stage load
        {"limit", 24, true, QString()},
        {"bestCaption", 24, false, QStringLiteral("最高記録")},
        {"bestTime", 24, true, QString()},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = f.window.view()->findChild<QLabel*>(QString::fromLatin1(l.name));
        ASSERT_TRUE(label);
        // On the side panel, right of the course.
        EXPECT_GE(label->geometry().left(), CourseWidth);
        EXPECT_TRUE(f.window.view()->rect().contains(label->geometry().topLeft()));
        EXPECT_EQ(label->font().pixelSize(), l.pixelSize);
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(label->font().families().contains(QStringLiteral("IPAPGothic")));
        EXPECT_EQ(label->isVisibleTo(f.window.view()), l.visible);
        EXPECT_EQ(label->text(), l.text);
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    auto* clockLabel = f.window.view()->findChild<QLabel*>(QStringLiteral("clock"));
    EXPECT_EQ(clockLabel->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_EQ(clockLabel->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(clockLabel->autoFillBackground());
    EXPECT_EQ(clockLabel->alignment(), Qt::AlignCenter);
    auto* red = f.window.view()->findChild<QLabel*>(QStringLiteral("goSign"));
    auto* shadow = f.window.view()->findChild<QLabel*>(QStringLiteral("goShadow"));
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(shadow->palette().color(QPalette::WindowText), QColor(Qt::black));
    // The black "Go!" is a shadow: the same sign 8 px right and 4 px down.
    EXPECT_EQ(shadow->geometry().topLeft() - red->geometry().topLeft(), QPoint(8, 4));
    // The red "Go!" lies above its black shadow.
    const QObjectList stack = f.window.view()->children();
    EXPECT_GT(stack.indexOf(red), stack.indexOf(shadow));

    auto* lamp = f.window.view()->findChild<QLabel*>(QStringLiteral("lamp"));
    ASSERT_TRUE(lamp);
    EXPECT_GE(lamp->geometry().left(), CourseWidth);
    EXPECT_TRUE(f.window.view()->rect().contains(lamp->geometry()));
    EXPECT_FALSE(lamp->isVisibleTo(f.window.view()));

    // What the game shows, the labels show: a run's yellow lamp, then "Go!"
    // and its clock at 12 s.
    Game& game = f.game();
    game.loadCourse(QStringLiteral("テストコース"), TestCourse().image());
    game.move(TestCourse::StartX, TestCourse::MidY);
    game.press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.clock.advance(1.01);
    game.tick(GameClock::Countdown);
    f.window.sync();
    EXPECT_EQ(clockLabel->text(), QStringLiteral("0"));
    EXPECT_TRUE(clockLabel->isVisibleTo(f.window.view()));
    EXPECT_FALSE(red->isVisibleTo(f.window.view()) || shadow->isVisibleTo(f.window.view()));
    EXPECT_TRUE(lamp->isVisibleTo(f.window.view()));
    EXPECT_EQ(lamp->pixmap().size(), QSize(65, 65));

    f.clock.advance(2.0);
    game.tick(GameClock::Countdown);
    f.clock.advance(12.0);
    game.tick(GameClock::Run);
    f.window.sync();
    ASSERT_TRUE(game.parts().run.armed());
    EXPECT_EQ(clockLabel->text(), QStringLiteral("12"));
    EXPECT_TRUE(clockLabel->isVisibleTo(f.window.view()));
    EXPECT_TRUE(red->isVisibleTo(f.window.view()) && shadow->isVisibleTo(f.window.view()));
    EXPECT_FALSE(lamp->isVisibleTo(f.window.view()));
}

// The title screen is the title picture alone: nothing of the side panel (a
// caption, the clock, a lamp) is drawn over it, before the title burst, after
// it, and until a stage is loaded; then the panel's captions show.
TEST(GameWindowLayout, TheTitleScreenShowsTheTitlePictureAlone)
{
    WindowFixture f;
    f.show();
    const auto shownIsSurface = [&](const char* when) {
        SCOPED_TRACE(when);
        f.window.sync();
        const QImage shown = f.window.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage surface = f.game().surface().image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), surface.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != surface.pixel(x, y);
        EXPECT_EQ(differing, 0);
    };
    shownIsSurface("before the start-up");
    f.window.forward([&] { f.game().startUp(); });
    settleBurst(f.window);
    shownIsSurface("after the title burst");

    auto* caption = f.window.view()->findChild<QLabel*>(QStringLiteral("limitCaption"));
    ASSERT_TRUE(caption);
    f.window.forward([&] { f.game().loadCourse(QStringLiteral("テストコース"), TestCourse().image()); });
    EXPECT_TRUE(caption->isVisibleTo(f.window.view()));
    EXPECT_TRUE(f.window.view()->findChild<QLabel*>(QStringLiteral("bestCaption"))->isVisibleTo(f.window.view()));
}

TEST(GameWindowLayout, ScreenReadersHearWhatEachSignIsAndWhatItShows)
{
    WindowFixture f;
    Game& game = f.game();
    const auto named = [&](const char* object) {
        return f.window.view()->findChild<QWidget*>(QString::fromLatin1(object))->accessibleName();
    };
    EXPECT_EQ(f.window.view()->accessibleName(), QStringLiteral("コース"));
    game.loadCourse(QStringLiteral("テストコース"), TestCourse().image());
    game.move(TestCourse::StartX, TestCourse::MidY);
    game.press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.window.sync();
    EXPECT_EQ(named("lamp"), QStringLiteral("カウントダウンのランプ: 赤"));
    EXPECT_EQ(named("clock"), QStringLiteral("経過時間: 0秒"));
    EXPECT_EQ(named("limit"), QStringLiteral("制限時間: 30秒"));
    f.clock.advance(1.01);
    game.tick(GameClock::Countdown);
    f.window.sync();
    EXPECT_EQ(named("lamp"), QStringLiteral("カウントダウンのランプ: 黄"));
    f.clock.advance(1.0);
    game.tick(GameClock::Countdown);
    f.window.sync();
    EXPECT_EQ(named("lamp"), QStringLiteral("カウントダウンのランプ: 緑"));
    f.clock.advance(1.0);
    game.tick(GameClock::Countdown);
    f.clock.advance(12.0);
    game.tick(GameClock::Run);
    f.window.sync();
    EXPECT_EQ(named("clock"), QStringLiteral("経過時間: 12秒"));
    EXPECT_TRUE(named("bestTime").startsWith(QStringLiteral("最高記録: "))) << named("bestTime").toStdString();
}

TEST(GameWindowEvents, PressMoveAndReleaseReachTheModelInClientCoordinates)
{
    WindowFixture f;
    Game& game = f.game();
    game.choose(Choice::CircleCount, 0); // 200 circles: a short burst
    RunLegend legend = game.parts().run.legend();
    legend.goal = rgb(0, 0, 255);
    legend.path = rgb(0, 255, 0);
    legend.limitSeconds = 30;
    game.parts().run.setLegend(legend);
    game.surface().fillBox(100, 100, 140, 140, legend.start);
    game.surface().fillBox(141, 100, 180, 140, legend.goal); // beside the start area
    f.show();

    // The right button starts nothing while the hidden mode is off.
    QTest::mousePress(f.window.windowHandle(), Qt::RightButton, {}, f.inWindow({110, 120}));
    QTest::mouseRelease(f.window.windowHandle(), Qt::RightButton, {}, f.inWindow({110, 120}));
    EXPECT_FALSE(game.parts().run.armed());

    QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
    EXPECT_TRUE(game.parts().run.armed() && game.parts().run.countingDown());
    EXPECT_TRUE(f.window.view()->findChild<QLabel*>(QStringLiteral("lamp"))->isVisible());

    QTest::mouseMove(f.window.windowHandle(), f.inWindow({115, 125}));
    EXPECT_EQ(game.parts().run.pointerX(), 115.0f);
    EXPECT_EQ(game.parts().run.pointerY(), 125.0f);

    // Letting go on the goal clears the stage: the clear burst, then the clear
    // message, then StageClearDialog.
    ModalRecorder modals;
    QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({160, 120}));
    EXPECT_FALSE(game.parts().run.armed());
    EXPECT_TRUE(game.view().clocks.burstFrames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modals.titles.size() >= 2; }, 20000));
    EXPECT_FALSE(game.view().clocks.burstFrames);
    EXPECT_EQ(modals.titles[0], QStringLiteral("Zorvak v2.0"));
    EXPECT_TRUE(modals.texts[0].startsWith(QStringLiteral("ステージクリア！ ")));
    EXPECT_EQ(modals.titles[1], QStringLiteral("ステージ CLEAR!!"));
    EXPECT_EQ(modals.texts[1], QStringLiteral("よくやりましたね。今度からはベストタイムに挑戦！"));
}

TEST(GameWindowEvents, MovesOutsideTheWindowWhileAButtonIsHeldArriveAsTheyAre)
{
    WindowFixture f;
    Game& game = f.game();
    game.choose(Choice::CircleCount, 0);
    game.surface().fillBox(0, 100, 40, 140, game.parts().run.legend().start);
    f.show();

    QTest::mousePress(f.window.windowHandle(), Qt::MiddleButton, {}, f.inWindow({10, 120}));
    ASSERT_TRUE(game.parts().run.armed());
    QTest::mouseMove(f.window.windowHandle(), f.inWindow({-30, 50}));
    EXPECT_EQ(game.parts().run.pointerX(), -30.0f);
    EXPECT_EQ(game.parts().run.pointerY(), 50.0f);
    // Outside the client area is wall.
    EXPECT_FALSE(game.parts().run.armed());
    QTest::mouseRelease(f.window.windowHandle(), Qt::MiddleButton, {}, f.inWindow({-30, 50}));
}

// Counts the pointer moves Qt hands to one widget.
struct MovesSeen : QObject {
    int moves = 0;
    explicit MovesSeen(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        moves += e->type() == QEvent::MouseMove;
        return false;
    }
};

TEST(GameWindowEvents, MovesOverTheCourseGoStraightFromTheWindowToTheGameAtThePixelTheViewWouldGive)
{
    WindowFixture f;
    Game& game = f.game();
    f.show();
    CourseView* view = f.window.view();
    MovesSeen seen(view);
    const auto pointer = [&] { return QPointF(game.parts().run.pointerX(), game.parts().run.pointerY()); };

    // The first move over the course is Qt's to deliver (the view is entered);
    // those after it, over the course or the side panel's labels, are taken
    // from the window: the game has each, the view's own handler none.
    QTest::mouseMove(f.window.windowHandle(), f.inWindow({100, 100}));
    EXPECT_EQ(pointer(), QPointF(100, 100));
    seen.moves = 0;
    for (const QPoint p : {QPoint(150, 120), QPoint(0, 0), QPoint(479, 359), QPoint(600, 20), QPoint(617, 359)}) {
        QTest::mouseMove(f.window.windowHandle(), f.inWindow(p));
        EXPECT_EQ(pointer(), QPointF(p)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(seen.moves, 0);

    // Between pixels: the same pixel as the view's own handler gives.
    for (const QPointF at : {QPointF(200.49, 100.5), QPointF(200.5, 100.49), QPointF(37.25, 250.75)}) {
        const QPointF scene = at + QPointF(f.inWindow({0, 0}));
        const QPointF global = QPointF(f.window.mapToGlobal(QPoint(0, 0))) + scene;
        QMouseEvent toWindow(QEvent::MouseMove, scene, scene, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.window.windowHandle(), &toWindow);
        const QPointF fromWindow = pointer();
        QMouseEvent toView(QEvent::MouseMove, at, scene, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &toView);
        EXPECT_EQ(fromWindow, pointer()) << at.x() << "," << at.y();
    }

    // Off the course (the menu bar) the move is Qt's again and the view is
    // left; back on the course Qt delivers the first move once more.
    const QPoint onMenuBar = f.window.menuBar()->geometry().center();
    QTest::mouseMove(f.window.windowHandle(), onMenuBar);
    EXPECT_FALSE(view->underMouse());
    seen.moves = 0;
    QTest::mouseMove(f.window.windowHandle(), f.inWindow({300, 200}));
    EXPECT_TRUE(view->underMouse());
    EXPECT_EQ(seen.moves, 1);
    EXPECT_EQ(pointer(), QPointF(300, 200));

    // A menu held open takes the pointer: the game sees none of its moves.
    QMenu* menu = f.window.menuBar()->actions().first()->menu();
    menu->popup(f.window.mapToGlobal(f.inWindow({400, 50})));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(f.window.windowHandle(), f.inWindow({250, 150}));
    EXPECT_EQ(pointer(), QPointF(300, 200));
    menu->close();
}

TEST(GameWindowEvents, AButtonLetGoWhileADialogShowsEndsTheRunWhenItCloses)
{
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go behind the colour check" : "still held");
        WindowFixture f;
        Game& game = f.game();
        game.choose(Choice::CircleCount, 0);
        RunLegend legend = game.parts().run.legend();
        legend.path = rgb(0, 255, 0);
        game.parts().run.setLegend(legend);
        game.surface().fillBox(100, 100, 140, 140, legend.start);
        f.show();
        QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
        ASSERT_TRUE(game.parts().run.armed());
        // The release goes to the window, which the dialog blocks: it never
        // reaches the model as a release.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (letGo)
                QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
            EXPECT_TRUE(game.parts().run.armed());
            dialog->reject();
        });
        QTest::keyClick(f.window.windowHandle(), Qt::Key_F2);
        EXPECT_EQ(bool(game.parts().run.armed()), !letGo);
        if (!letGo) // let go of it for the tests that follow
            QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
    }
}

TEST(GameWindowEvents, TheRepeatsOfAHeldF2OpenNoSecondColourCheck)
{
    WindowFixture f;
    f.show();
    int opened = 0;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++opened;
            dialog->reject();
        }
    });
    watcher.start();
    for (const bool repeat : {true, false}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(f.window.windowHandle(), &press);
    }
    // The check opens from the event loop and is closed there; nothing follows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened > 0 && !f.window.promptDialog(); }, 2000));
    EXPECT_FALSE(f.game().view().prompt);
    EXPECT_EQ(opened, 1); // only the press that was no repeat
}

TEST(GameWindowEvents, TheEndOfTheDesktopSessionAsksTheQuitQuestion)
{
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        WindowFixture f;
        f.show();
        QString question;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            question = box->text();
            box->button(answer)->click();
        });
        EXPECT_EQ(f.window.askToQuit(), answer == QMessageBox::Yes);
        EXPECT_EQ(question, QStringLiteral("Zorvak を終了しますか?"));
        EXPECT_TRUE(f.window.isVisible()); // the session, not the question, ends the game
    }
}

TEST(GameWindowEvents, KeysReachTheModelBeforeAnyWidgetAndShortcutsRunTheirItems)
{
    WindowFixture f;
    f.show();
    f.window.view()->setFocus();
    ModalRecorder modals;

    // F2 with Shift: the colour check, showing the model's colours.
    RunLegend legend = f.game().parts().run.legend();
    legend.start = rgb(1, 2, 3);
    f.game().parts().run.setLegend(legend);
    QTest::keyClick(f.window.windowHandle(), Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modals.titles.isEmpty() && !f.window.promptDialog(); }, 2000));
    ASSERT_EQ(modals.titles, QStringList{QStringLiteral("色の確認")});

    // Ctrl+A is the about item's shortcut (shortcuts work in the active window).
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modals.titles.size() > 1 && !f.window.promptDialog(); }, 2000));
    ASSERT_EQ(modals.titles.size(), 2);
    EXPECT_EQ(modals.titles[1], QStringLiteral("Zorvakについて"));
}

// The window shown and active, the game started and its title burst under way.
static void startWithTheTitleBurstUnderWay(WindowFixture& f)
{
    f.show();
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.window.forward([&] { f.game().startUp(); });
    f.window.forward([&] { f.game().tick(GameClock::BurstFrame); });
    ASSERT_TRUE(f.game().view().clocks.burstFrames);
}

// A stage's shortcut pressed while the title burst plays (as the game starts)
// loads the stage once the burst is over.
TEST(GameWindowEvents, AShortcutPressedDuringTheTitleBurstActsWhenItEnds)
{
    WindowFixture f;
    ASSERT_NO_FATAL_FAILURE(startWithTheTitleBurstUnderWay(f));
    QTest::keyClick(f.window.windowHandle(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Zorvak v2.0"));
    settleBurst(f.window);
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Zorvak v2.0 ステージ1"));
}

// F2 shows the colour check while it is held: pressed during a burst, the
// check shows after it only if F2 was not let go before its end, and once
// however often a held F2 repeated.
TEST(GameWindowEvents, F2DuringABurstShowsTheCheckAfterItOnlyIfStillHeld)
{
    enum Event { Press, Release };
    const struct {
        const char* what;
        std::vector<Event> events;
        int checks;
    } cases[] = {
        {"tapped", {Press, Release}, 0},
        {"held", {Press}, 1},
        {"held, repeating without the repeat flag", {Press, Release, Press, Release, Press}, 1},
        {"held, repeating as presses alone", {Press, Press, Press}, 1},
        {"tapped twice", {Press, Release, Press, Release}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        ASSERT_NO_FATAL_FAILURE(startWithTheTitleBurstUnderWay(f));
        for (Event e : c.events) {
            if (e == Press)
                QTest::keyPress(f.window.windowHandle(), Qt::Key_F2);
            else
                QTest::keyRelease(f.window.windowHandle(), Qt::Key_F2);
        }
        EXPECT_FALSE(f.window.promptDialog());
        settleBurst(f.window);
        int checks = 0;
        while (QDialog* dialog = f.window.promptDialog()) {
            ASSERT_EQ(dialog->windowTitle(), QStringLiteral("色の確認"));
            ++checks;
            dialog->reject();
            QCoreApplication::processEvents();
            ASSERT_LE(checks, 5);
        }
        EXPECT_EQ(checks, c.checks);
    }
}

TEST(GameWindowEvents, TheQuitItemAsksWithNoAsTheDefault)
{
    WindowFixture f;
    QString question;
    bool noIsDefault = false;
    findAction(f.window, QStringLiteral("終了(&Q)"))->trigger();
    // The question is open, waiting for its answer from the event loop.
    auto* box = qobject_cast<QMessageBox*>(f.window.promptDialog());
    ASSERT_TRUE(box);
    question = box->text();
    noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
    box->button(QMessageBox::No)->click();
    EXPECT_EQ(question, QStringLiteral("Zorvak を終了しますか?"));
    EXPECT_TRUE(noIsDefault);
    EXPECT_FALSE(f.window.promptDialog());
}

// Every control of a dialog shows whole: inside the dialog, clear of the
// others, and its text not cut.
void expectControlsShowWhole(const QWidget& dialog)
{
    std::vector<const QWidget*> shown;
    for (const QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(&dialog))
            shown.push_back(w);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget* w = shown[i];
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(dialog.rect().contains(w->geometry()));
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(w->geometry().intersects(shown[j]->geometry())) << shown[j]->objectName().toStdString();
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap())
            text = label->text();
        else if (const auto* button = qobject_cast<const QPushButton*>(w))
            text = button->text();
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), w->contentsRect().width());
    }
}

TEST(GameDialogs, ClearDialogLayout)
{
    StageClearDialog d(QStringLiteral("まだまだ簡単だな"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ステージ CLEAR!!"));
    EXPECT_EQ(d.geometry(), QRect(104, 102, 327, 251));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_TRUE(d.banknotes->hasScaledContents());
    EXPECT_EQ(d.lineLabel->text(), QStringLiteral("まだまだ簡単だな"));
    EXPECT_EQ(d.lineLabel->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(d.lineLabel->font().pixelSize(), 19);
    expectControlsShowWhole(d);
    EXPECT_EQ(d.okButton->text(), QStringLiteral("OK"));
    EXPECT_FALSE(d.okButton->isDefault());
    d.show();
    d.okButton->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(GameDialogs, AboutDialogLayoutAndTheHiddenModeLine)
{
    for (const bool hidden : {false, true}) {
        AboutDialog d(hidden);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Zorvakについて"));
        EXPECT_EQ(d.geometry(), QRect(90, 99, 397, 243));
        EXPECT_EQ(d.palette().color(QPalette::Window), QColor(0, 255, 0));
        EXPECT_EQ(d.title->text(), QStringLiteral("Zorvak v2.0"));
        EXPECT_EQ(d.title->palette().color(QPalette::Window), QColor(0, 255, 255));
        const QFont title = d.title->font();
        EXPECT_TRUE(title.bold() && title.italic() && title.underline());
        EXPECT_EQ(title.pixelSize(), 29);
        EXPECT_EQ(d.hiddenModeNote->text(), QStringLiteral("裏技開放中"));
        EXPECT_EQ(d.hiddenModeNote->isVisibleTo(&d), hidden);
        expectControlsShowWhole(d);
        EXPECT_TRUE(d.okButton->isDefault());
        d.show();
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(GameDialogs, ColourCheckLayout)
{
    const Colour colours[3] = {rgb(255, 255, 255), rgb(1, 2, 3), rgb(200, 100, 50)};
    ColourCheckDialog d(colours[0], colours[1], colours[2]);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("色の確認"));
    EXPECT_EQ(d.geometry(), QRect(147, 134, 311, 215));
    EXPECT_FALSE(d.windowFlags()
                 & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint
                    | Qt::WindowSystemMenuHint));
    const char* names[3] = {"スタート地点の色", "ゴール地点の色", "通過部分の色"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.roleNames[i]->text(), QString::fromUtf8(names[i]));
        EXPECT_EQ(d.roleNames[i]->alignment(), Qt::AlignCenter);
        EXPECT_EQ(d.swatches[i]->grab().toImage().pixelColor(48, 24), toQColor(colours[i]));
    }
    expectControlsShowWhole(d);
    EXPECT_EQ(d.okButton->font().pixelSize(), 16);
    EXPECT_TRUE(d.okButton->isDefault());
}

TEST(GameDialogs, ColourCheckClosesOnOkEnterOrTheRealReleaseOfF2)
{
    // keyMap: what the window system says of F2 at its release (held, up, or
    // nothing known, as offscreen).
    struct Case {
        const char* what;
        std::optional<bool> keyMap;
        std::function<void(ColourCheckDialog&)> act;
        bool closes;
    };
    const auto release = [](bool repeatFlag) {
        return [repeatFlag](ColourCheckDialog& d) {
            QKeyEvent e(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), repeatFlag);
            QApplication::sendEvent(&d, &e);
        };
    };
    const auto repeatPair = [](ColourCheckDialog& d) {
        // A repeat whose release and press carry no repeat flag.
        QTest::keyRelease(&d, Qt::Key_F2);
        QTest::keyPress(&d, Qt::Key_F2);
    };
    const Case cases[] = {
        {"OK", std::nullopt, [](ColourCheckDialog& d) { d.okButton->click(); }, true},
        {"Enter", std::nullopt, [](ColourCheckDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
        {"F2 released, the key up", false, release(false), true},
        {"F2 released, the key's state unknown", std::nullopt, release(false), true},
        {"F2 released by key repeat", std::nullopt, release(true), false},
        {"F2 released without the repeat flag, the key still held", true, release(false), false},
        {"a repeat pair without flags, the key's state unknown", std::nullopt, repeatPair, false},
        {"Escape", std::nullopt, [](ColourCheckDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"F2 pressed", std::nullopt, [](ColourCheckDialog& d) { QTest::keyPress(&d, Qt::Key_F2); }, false},
    };
    for (const Case& c : cases) {
        ColourCheckDialog d(White, Black, Black);
        d.keyStillHeld = [&c](const QKeyEvent&) { return c.keyMap; };
        d.show();
        c.act(d);
        if (c.closes)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000)) << c.what;
        else {
            QTest::qWait(3 * ColourCheckDialog::RepeatPairMs);
            EXPECT_TRUE(d.isVisible()) << c.what;
        }
    }
}

// ---- the 記録 menu: best runs watched again and raced ---------------------------

namespace {

// A genuine best run of the test course (saved as a picture file, so a replay
// can load it again) kept where the game looks for it: the press on (30, 180),
// then 10 px every 100 ms along the path after "Go!" at 3 s, into the goal at
// (400, 180) at 6.7 s.
// A best run on the test course, kept beside the settings file (and, with
// rival, the same run as the stage's rival run), and the course loaded again.
void keepTestCourseRun(WindowFixture& f, bool rival = false)
{
    const QString course = f.dir.filePath(QStringLiteral("course.bmp"));
    ASSERT_TRUE(TestCourse().image().save(course, "BMP"));
    const QImage picture = readCoursePicture(course, nullptr);
    f.game().loadCourse(course, picture);
    BestRun run;
    run.key = course;
    run.courseSum = courseChecksum(f.game().surface().picture());
    run.hundredths = 370;
    run.dateMs = 1'700'000'000'000; // a date a run can have (the reader refuses 1970)
    Track& t = run.track;
    for (std::uint32_t ms = 0; ms <= 6700; ms += 100)
        t.points.push_back({ms, std::int16_t(ms < 3000 ? 30 : 30 + (ms - 3000) / 10), 180});
    t.yellowMs = 1000;
    t.greenMs = 2000;
    t.goMs = 3000;
    t.endMs = 6700;
    t.end = RunEnd::Clear;
    t.endX = 400;
    t.endY = 180;
    const QString path = f.game().parts().store.pathFor(course);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(writeBestRunFile(path, run, nullptr));
    if (rival) {
        ASSERT_TRUE(writeBestRunFile(f.game().parts().store.rivalPathFor(course), run, nullptr));
    }
    f.game().loadCourse(course, picture);
    ASSERT_TRUE(f.game().parts().store.haveBest());
    ASSERT_EQ(f.game().parts().store.haveRival(), rival);
    f.window.sync();
}

} // namespace

TEST(GameWindowMenus, NoTwoItemsShareAShortcut)
{
    WindowFixture f;
    QStringList seen;
    for (const auto& [depth, a] : menuRows(f.window)) {
        if (a->shortcut().isEmpty())
            continue;
        const QString key = a->shortcut().toString(QKeySequence::PortableText);
        EXPECT_FALSE(seen.contains(key)) << key.toStdString();
        seen << key;
    }
    // Nor with the keys the window handles itself (help, colour check, the chord).
    for (const char* own : {"F1", "F2", "Ctrl+Shift+Alt+Z"})
        EXPECT_FALSE(seen.contains(QString::fromLatin1(own))) << own;
    EXPECT_TRUE(seen.contains("Ctrl+R") && seen.contains("Ctrl+G"));
}

// The ghost races the own best run or the rival's: two radio items of which
// one or neither is on, the menu's marks always what the game does.
TEST(GameWindowBestRuns, TheOwnGhostAndTheRivalAreOneChoiceThatMayBeOff)
{
    WindowFixture f;
    keepTestCourseRun(f, true);
    QAction* own = findAction(f.window, QStringLiteral("ゴーストを表示(&G)"));
    QAction* rival = findAction(f.window, QStringLiteral("ライバルと競う(&V)"));
    ASSERT_TRUE(own->actionGroup());
    EXPECT_EQ(own->actionGroup(), rival->actionGroup());
    EXPECT_EQ(own->actionGroup()->exclusionPolicy(), QActionGroup::ExclusionPolicy::ExclusiveOptional);
    ASSERT_TRUE(rival->isEnabled());
    const auto marks = [&] { return std::pair{own->isChecked(), rival->isChecked()}; };
    const auto game = [&] {
        return std::pair{f.game().parts().records.settings().ghost,
                         f.game().parts().records.settings().raceRival};
    };
    EXPECT_EQ(marks(), std::pair(false, false));
    const struct {
        QAction* chosen;
        std::pair<bool, bool> then;
    } steps[] = {{own, {true, false}}, {rival, {false, true}}, {own, {true, false}}, {own, {false, false}},
                 {rival, {false, true}}, {rival, {false, false}}};
    for (const auto& step : steps) {
        step.chosen->trigger();
        EXPECT_EQ(marks(), step.then) << step.chosen->text().toStdString();
        EXPECT_EQ(game(), step.then) << step.chosen->text().toStdString();
    }
}

// The own ghost and the rival are told apart at a glance, by colour-blind
// players too: each has a shape of its own (a ring, a diamond), and their
// colours stay apart when seen as the common colour blindnesses see them.
TEST(GameWindowBestRuns, TheOwnGhostAndTheRivalDifferInShapeAndInColourForEveryEye)
{
    WindowFixture f;
    f.show();
    keepTestCourseRun(f, true);
    Game& game = f.game();
    QPoint start(-1, -1);
    for (int y = 0; y < GameAreaHeight && start.x() < 0; ++y)
        for (int x = 0; x < GameAreaWidth && start.x() < 0; ++x)
            if (game.parts().run.colourAt(float(x), float(y)) == game.parts().run.legend().start)
                start = QPoint(x, y);
    ASSERT_GE(start.x(), 0);
    // The ghost one second into a run (at (130, 180)): which pixels of the
    // window it changes, and what it reported itself as.
    struct Shown {
        std::set<std::pair<int, int>> footprint;
        QImage image;
        bool rival = false;
    };
    const auto race = [&](Toggle which) {
        game.toggle(which);
        game.move(float(start.x()), float(start.y()));
        game.press(MouseButton::Left, float(start.x()), float(start.y()));
        f.clock.advance(3.01);
        game.tick(GameClock::Countdown);
        f.clock.advance(1.02);
        const QImage surface = game.surface().image().convertToFormat(QImage::Format_RGB32);
        f.window.forward([&] { game.tick(GameClock::Run); });
        Shown s;
        s.rival = game.view().ghostIsRival;
        EXPECT_EQ(f.window.view()->ghostMarkerRect().center(), QPoint(130, 180));
        s.image = f.window.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 165; y <= 195; ++y)
            for (int x = 115; x <= 145; ++x)
                if (s.image.pixel(x, y) != surface.pixel(x, y))
                    s.footprint.insert({x, y});
        f.window.forward([&] { game.parts().run.stop(); });
        game.toggle(which);
        return s;
    };
    const Shown own = race(Toggle::Ghost);
    const Shown rival = race(Toggle::RaceRival);
    // Shapes: how far each reaches along the axes against along the
    // diagonals, from the pixel judged: about as far for a ring, clearly
    // further along the axes for a diamond.
    const auto axesOverDiagonals = [](const Shown& s) {
        const auto reach = [&](int dx, int dy) {
            int furthest = 0;
            for (int t = 1; t <= 14; ++t)
                if (s.footprint.count({130 + t * dx, 180 + t * dy}))
                    furthest = t;
            return furthest * std::hypot(dx, dy);
        };
        const double axes = reach(1, 0) + reach(-1, 0) + reach(0, 1) + reach(0, -1);
        const double diagonals = reach(1, 1) + reach(-1, 1) + reach(1, -1) + reach(-1, -1);
        return axes / diagonals;
    };
    EXPECT_NEAR(axesOverDiagonals(own), 1.0, 0.2);
    EXPECT_GT(axesOverDiagonals(rival), 1.3);

    // Each is painted in its own colour.
    const QColor colours[2] = {CourseView::ghostColour(false), CourseView::ghostColour(true)};
    for (int i = 0; i < 2; ++i) {
        const Shown& s = i ? rival : own;
        bool found = false;
        for (const auto& [x, y] : s.footprint)
            found = found || QColor(s.image.pixel(x, y)).rgb() == colours[i].rgb();
        EXPECT_TRUE(found) << (i ? "rival" : "own");
    }
    // The two colours as seen with protanopia, deuteranopia and tritanopia
    // (Machado, Oliveira and Fernandes 2009, full severity, in linear RGB):
    // still far apart.
    const auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto gamma = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    const double seen[3][3][3] = {
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
    };
    const char* const eyes[3] = {"protanopia", "deuteranopia", "tritanopia"};
    for (int e = 0; e < 4; ++e) {
        double out[2][3];
        for (int i = 0; i < 2; ++i) {
            const double in[3] = {linear(colours[i].red()), linear(colours[i].green()), linear(colours[i].blue())};
            for (int r = 0; r < 3; ++r)
                out[i][r] = e == 3 ? gamma(in[r])
                                   : gamma(seen[e][r][0] * in[0] + seen[e][r][1] * in[1] + seen[e][r][2] * in[2]);
        }
        const double apart = std::hypot(out[0][0] - out[1][0], out[0][1] - out[1][1], out[0][2] - out[1][2]);
        EXPECT_GT(apart, 100.0) << (e == 3 ? "full colour vision" : eyes[e]);
    }
}

TEST(GameWindowBestRuns, CtrlRPlaysTheReplayWithAPaintedMarkerAndAClickStopsIt)
{
    WindowFixture f;
    f.show();
    keepTestCourseRun(f);
    EXPECT_TRUE(findAction(f.window, QStringLiteral("ベストランを再生(&P)"))->isEnabled());
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.windowHandle(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(f.game().parts().player.replaying());
    const QImage surfaceBefore = f.game().surface().image();

    f.clock.advance(4.0); // one second after "Go!": at (130, 180)
    // The window's replay frames move the marker there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.view()->replayMarkerRect().center() == QPoint(130, 180); }));
    ASSERT_TRUE(f.game().parts().player.replaying());
    EXPECT_EQ(f.window.view()->replayMarkerRect().center(), QPoint(130, 180));
    const QImage shown = f.window.view()->grab().toImage();
    // The ring's white rim is on screen; the surface the run reads is as it was.
    bool white = false;
    for (int dx = -8; dx <= 8; ++dx)
        white = white || shown.pixelColor(130 + dx, 180) == QColor(Qt::white);
    EXPECT_TRUE(white);
    EXPECT_EQ(f.game().surface().image().pixel(130 + 6, 180), surfaceBefore.pixel(130 + 6, 180));
    EXPECT_NE(shown.pixel(130 + 6, 180), surfaceBefore.pixel(130 + 6, 180));

    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({400, 300}));
    EXPECT_FALSE(f.game().parts().player.replaying());
    EXPECT_TRUE(f.window.view()->replayMarkerRect().isNull());
}

TEST(GameWindowBestRuns, TheGhostIsPaintedOverTheWindowNeverIntoTheSurface)
{
    WindowFixture f;
    f.show();
    keepTestCourseRun(f);
    f.game().toggle(Toggle::Ghost);
    // The player's own run, one second after "Go!" (armed on the first start
    // pixel: the ghost follows the best run, wherever the player is).
    Game& game = f.game();
    QPoint start(-1, -1);
    for (int y = 0; y < GameAreaHeight && start.x() < 0; ++y)
        for (int x = 0; x < GameAreaWidth && start.x() < 0; ++x)
            if (game.parts().run.colourAt(float(x), float(y)) == game.parts().run.legend().start)
                start = QPoint(x, y);
    ASSERT_GE(start.x(), 0);
    game.move(float(start.x()), float(start.y()));
    game.press(MouseButton::Left, float(start.x()), float(start.y()));
    f.clock.advance(3.01);
    game.tick(GameClock::Countdown);
    ASSERT_TRUE(game.parts().run.armed() && !game.parts().run.countingDown());
    f.clock.advance(1.02);
    const QImage surfaceBefore = f.game().surface().image();
    f.window.forward([&] { game.tick(GameClock::Run); }); // the run's clock moves the ghost
    EXPECT_EQ(f.window.view()->ghostMarkerRect().center(), QPoint(130, 180));
    const QImage shown = f.window.view()->grab().toImage();
    EXPECT_EQ(f.game().surface().image(), surfaceBefore);
    int changed = 0;
    for (int y = 170; y <= 190; ++y)
        for (int x = 120; x <= 140; ++x)
            changed += shown.pixel(x, y) != surfaceBefore.pixel(x, y);
    EXPECT_GT(changed, 10);
    // Away from the ghost the window shows the surface as it is.
    EXPECT_EQ(shown.copy(300, 0, 100, 100), surfaceBefore.copy(300, 0, 100, 100).convertToFormat(shown.format()));
    // With the run over, the ghost is gone.
    game.parts().run.stop();
    f.window.forward([&] { game.tick(GameClock::Run); });
    EXPECT_TRUE(f.window.view()->ghostMarkerRect().isNull());
}

// ---- the window at rest and under pointer moves --------------------------------

namespace {

// Counts the events of interest that reach any object while it lives: timer
// events (a timer that runs), paints and update requests (a repaint), and
// cursor changes.
struct EventCounter : QObject {
    // `timers` counts the timer events sent to the window and what it owns,
    // where the game's clocks live. Qt runs timers of its own that are no
    // clock of the game's: one on a QWindow for a repaint asked for just before
    // the count began (on platforms without a frame signal), and its font
    // cache's clean-up every ten seconds, which now and then falls into a count.
    int timers = 0, paints = 0, updates = 0, cursors = 0;
    QStringList timed; // the classes the counted timer events went to
    explicit EventCounter(const QObject& window) : window_(window) { qApp->installEventFilter(this); }
    ~EventCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (e->type() == QEvent::Timer && ownedByWindow(receiver)) {
            ++timers;
            timed << QString::fromLatin1(receiver->metaObject()->className());
        }
        paints += e->type() == QEvent::Paint;
        updates += e->type() == QEvent::UpdateRequest;
        cursors += e->type() == QEvent::CursorChange;
        return false;
    }
    bool ownedByWindow(const QObject* o) const
    {
        for (; o; o = o->parent())
            if (o == &window_)
                return true;
        return false;
    }
    void reset() { timers = paints = updates = cursors = 0; }

private:
    const QObject& window_;
};

// The timers registered now on the window and on everything it owns.
int timersOf(GameWindow& w)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int n = int(dispatcher->registeredTimers(&w).size());
    for (QObject* o : w.findChildren<QObject*>())
        n += int(dispatcher->registeredTimers(o).size());
    return n;
}

void loadBuiltin(WindowFixture& f, Series series, int index)
{
    const BuiltinCourse* course = builtinCourse(series, index);
    ASSERT_TRUE(course);
    f.window.forward([&] { f.game().loadCourse(builtinStageName(series, index), QImage(builtinCoursePath(*course))); });
}

#if defined(__SANITIZE_ADDRESS__)
// Counts the allocations made on this thread while counting is on, through the
// address sanitizer's allocation hooks (the tests are built with it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
thread_local bool countingAllocations = false;
thread_local int allocations = 0;
void countAllocation(const volatile void*, std::size_t)
{
    if (countingAllocations)
        ++allocations;
}
void ignoreFree(const volatile void*) {}
int allocationsDuring(const std::function<void()>& action)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    EXPECT_TRUE(installed);
    allocations = 0;
    countingAllocations = true;
    action();
    countingAllocations = false;
    return allocations;
}
#endif

} // namespace

TEST(GameWindowAtRest, AStageWithoutHazardsRunsNoTimerWhileNoRunIsUnderWay)
{
    const struct {
        const char* what;
        Series series;
        int index;
        bool hazards;
    } cases[] = {
        {"old-series stage 1", Series::Old, 0, false},
        {"old-series stage 3", Series::Old, 2, false},
        {"new-series stage 1", Series::New, 0, false},
        {"new-series stage 2", Series::New, 1, false},
        // What the counting sees when a clock does run.
        {"new-series stage 3, its shutter", Series::New, 2, true},
        {"the old final stage, its tracker", Series::Old, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.show();
        f.window.forward([&] { f.game().startUp(); });
        settleBurst(f.window);
        loadBuiltin(f, c.series, c.index);
        // A run that failed in its countdown, the countdown and the burst over,
        // changes nothing.
        Game& game = f.game();
        QPoint start(-1, -1);
        for (int y = 1; y < CourseHeight - 1 && start.x() < 0; ++y)
            for (int x = 1; x < CourseWidth - 1 && start.x() < 0; ++x)
                if (game.parts().run.colourAt(float(x), float(y)) == game.parts().run.legend().start)
                    start = QPoint(x, y);
        ASSERT_GE(start.x(), 0);
        f.window.forward([&] { game.press(MouseButton::Left, float(start.x()), float(start.y())); });
        f.window.forward([&] { game.release(MouseButton::Left, float(start.x()), float(start.y())); });
        settleBurst(f.window);
        f.clock.advance(3.1);
        f.window.forward([&] { game.tick(GameClock::Countdown); });
        ASSERT_FALSE(game.parts().run.armed());
        ASSERT_FALSE(game.parts().run.countingDown());
        QCoreApplication::processEvents();

        EventCounter counted(f.window);
        QTest::qWait(150); // three periods of the 50 ms clocks
        if (c.hazards) {
            EXPECT_EQ(timersOf(f.window), 1);
            EXPECT_GE(counted.timers, 1);
        } else {
            EXPECT_EQ(timersOf(f.window), 0);
            EXPECT_EQ(counted.timers, 0) << counted.timed.join(u' ').toStdString();
        }
    }
}

TEST(GameWindowAtRest, APointerMoveThatChangesNothingOnScreenRepaintsNothingAndAllocatesNothing)
{
    WindowFixture f;
    Game& game = f.game();
    const TestCourse course;
    f.window.forward([&] { game.loadCourse(QStringLiteral("テストコース"), course.image()); });
    f.show();
    QCoreApplication::processEvents();
    const auto at = [&](float x, float y) { return f.inWindow(QPoint(int(x), int(y))); };
    QTest::mouseMove(f.window.windowHandle(), at(TestCourse::StartX, TestCourse::MidY));
    QCoreApplication::processEvents();

    EventCounter counted(f.window);
    const int timers = timersOf(f.window);
    // No button held: moves over the course and the side panel.
    for (const QPoint p : {QPoint(20, 170), QPoint(300, 40), QPoint(500, 200), QPoint(100, 300)}) {
        QTest::mouseMove(f.window.windowHandle(), f.inWindow(p));
        EXPECT_EQ(game.parts().run.pointerX(), float(p.x()));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counted.paints, 0);
    EXPECT_EQ(counted.updates, 0);
    EXPECT_EQ(counted.cursors, 0);
    EXPECT_EQ(timersOf(f.window), timers);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(allocationsDuring([&] { f.window.view()->onMove(QPoint(200, 100)); }), 0);
    EXPECT_EQ(game.parts().run.pointerX(), 200.0f);
#endif

    // A run under way, its countdown over: moves along the path show nothing new.
    QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, at(TestCourse::StartX, TestCourse::MidY));
    ASSERT_TRUE(game.parts().run.armed());
    f.clock.advance(3.01);
    f.window.forward([&] { game.tick(GameClock::Countdown); });
    ASSERT_TRUE(game.view().signs.goShown);
    QCoreApplication::processEvents();
    counted.reset();
    for (float x = TestCourse::StartX; x <= TestCourse::PathX; x += 10)
        QTest::mouseMove(f.window.windowHandle(), at(x, TestCourse::MidY));
    QCoreApplication::processEvents();
    ASSERT_TRUE(game.parts().run.armed());
    EXPECT_EQ(game.parts().run.pointerX(), TestCourse::PathX);
    EXPECT_EQ(counted.paints, 0);
    EXPECT_EQ(counted.updates, 0);
    EXPECT_EQ(counted.cursors, 0);

    // What does change the screen is shown: a move into the wall ends the run
    // and its burst is painted.
    QTest::mouseMove(f.window.windowHandle(), at(TestCourse::WallX, TestCourse::WallY));
    EXPECT_FALSE(game.parts().run.armed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted.paints > 0; }, 5000));
    QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, at(TestCourse::WallX, TestCourse::WallY));
}
