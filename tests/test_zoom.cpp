// Both windows on scaled screens and zoomed: the run is judged on the course
// pixel drawn under the pointer at desktop scales 1, 1.5 and 2 and at every
// zoom; the 表示 → 拡大 menu, its stored choice and the largest zoom that fits
// the screen; the form laid out at whole factors, crisp. A desktop scale is
// fixed when a program starts, so those cases run in a child process of this
// test program with QT_SCALE_FACTOR set and a large offscreen screen.
#include "fakes.h"
#include "window_fixture.h"
#include "tessura_window.h"
#include "zoom.h"
#include "window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Set in the child process: the desktop scale it runs at.
const char* const ChildScaleVariable = "ZORVAK_SCALED_CHILD";

QAction* menuItem(QMenuBar* bar, const QString& caption)
{
    QList<QAction*> todo = bar->actions();
    while (!todo.isEmpty()) {
        QAction* a = todo.takeFirst();
        if (a->text() == caption)
            return a;
        if (a->menu())
            todo += a->menu()->actions();
    }
    return nullptr;
}

const QString ZoomCaptions[3] = {QStringLiteral("等倍(&1)"), QStringLiteral("2倍(&2)"), QStringLiteral("3倍(&3)")};

// The last device pixel on which course pixel `pixel` is drawn at `scale`
// device pixels per course pixel: the one whose centre still maps into it.
int lastDevicePixel(int pixel, qreal scale)
{
    return int(std::ceil((pixel + 1) * scale - 0.5)) - 1;
}

// A mouse event as the window system hands it to the game's window: the
// position in the window in fractional logical pixels.
void sendToWindow(GameWindow& w, QEvent::Type type, QPointF inView, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF scene = inView + QPointF(w.view()->mapTo(&w, QPoint(0, 0)));
    QMouseEvent e(type, scene, scene, QPointF(w.mapToGlobal(QPoint(0, 0))) + scene, button, held, Qt::NoModifier);
    QApplication::sendEvent(w.windowHandle(), &e);
}

// The test course with a wall from x = 300 on: in its rows the start runs
// from x = 10 (the wall at 9 beside it) and the path to x = 299 (the wall at 300).
QImage walledCourse(const TestCourse& course)
{
    QImage img = course.image();
    for (int y = TestCourse::Top; y <= TestCourse::Bottom; ++y)
        for (int x = 300; x < 480; ++x)
            img.setPixel(x, y, toQRgb(course.wall));
    return img;
}

} // namespace

// ---- in the child process: one desktop scale ----------------------------------------

TEST(ScaledScreenChild, TheRunIsJudgedOnThePixelDrawnUnderThePointerAtEveryZoom)
{
    const QByteArray scaleText = qgetenv(ChildScaleVariable);
    if (scaleText.isEmpty())
        GTEST_SKIP() << "run by ScaledScreens in a child process";
    const qreal scale = scaleText.toDouble();
    WindowFixture f;
    Game& game = f.game();
    game.choose(Choice::CircleCount, 0); // 200 circles: a short burst
    const TestCourse course;
    game.loadCourse(QStringLiteral("テストコース"), walledCourse(course));
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    ASSERT_DOUBLE_EQ(f.window.devicePixelRatioF(), scale);

    for (int wanted = 1; wanted <= 3; ++wanted) {
        SCOPED_TRACE(wanted);
        menuItem(f.window.menuBar(), ZoomCaptions[wanted - 1])->trigger();
        // The screen is 3840 x 2160 device pixels: at 2 a window three times
        // 618 x 360 (and its menu bar) does not fit, and 2 is used.
        const int zoom = game.view().zoom;
        EXPECT_EQ(zoom, scale == 2 && wanted == 3 ? 2 : wanted);
        EXPECT_TRUE(menuItem(f.window.menuBar(), ZoomCaptions[zoom - 1])->isChecked());
        EXPECT_EQ(f.window.view()->size(), QSize(618, 360) * zoom);
        EXPECT_TRUE(f.window.screen()->availableGeometry().contains(f.window.frameGeometry()));

        const qreal device = scale * zoom; // device pixels per course pixel
        const int y = TestCourse::MidY;
        const qreal rowY = (lastDevicePixel(y, device) + 0.0) / scale;
        // Drawn: the last device pixel of path pixel 299 and of wall pixel 9.
        const QImage shown = f.window.view()->grab().toImage();
        const int dy = lastDevicePixel(y, device);
        EXPECT_EQ(shown.pixelColor(lastDevicePixel(299, device), dy), toQColor(course.path));
        EXPECT_EQ(shown.pixelColor(lastDevicePixel(299, device) + 1, dy), toQColor(course.wall));
        EXPECT_EQ(shown.pixelColor(lastDevicePixel(9, device), dy), toQColor(course.wall));
        EXPECT_EQ(shown.pixelColor(lastDevicePixel(9, device) + 1, dy), toQColor(course.start));

        // A run: press on the start, through the countdown to "Go!".
        const QPointF start(30.5 * zoom, rowY);
        sendToWindow(f.window, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
        sendToWindow(f.window, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        f.clock.advance(3.5);
        game.tick(GameClock::Countdown);
        ASSERT_TRUE(game.parts().run.armed() && !game.parts().run.countingDown());

        // The pointer on the last device pixel of path pixel 299 (its right
        // half at 2): the run holds.
        const QPointF onPath(lastDevicePixel(299, device) / scale, rowY);
        sendToWindow(f.window, QEvent::MouseMove, onPath, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(game.parts().run.armed()) << "failed at " << onPath.x();
        EXPECT_EQ(game.parts().run.pointerX(), 299.0f);
        EXPECT_EQ(game.parts().run.pointerY(), float(y));
        // On the last device pixel of the wall pixel 9 beside the start: it fails there.
        const QPointF onWall(lastDevicePixel(9, device) / scale, rowY);
        sendToWindow(f.window, QEvent::MouseMove, onWall, Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(game.parts().run.armed()) << "held at " << onWall.x();
        EXPECT_TRUE(game.view().clocks.burstFrames);
        settleBurst(f.window);
        sendToWindow(f.window, QEvent::MouseButtonRelease, onWall, Qt::LeftButton, Qt::NoButton);
        f.window.sync();
    }
}

TEST(ScaledScreenChild, ZoomLaysTheWindowOutAtWholeFactorsAndKeepsTheChoice)
{
    const QByteArray scaleText = qgetenv(ChildScaleVariable);
    if (scaleText.isEmpty())
        GTEST_SKIP() << "run by ScaledScreens in a child process";
    WindowFixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    auto* limit = f.window.view()->findChild<QLabel*>(QStringLiteral("limit"));
    auto* clock = f.window.view()->findChild<QLabel*>(QStringLiteral("clock"));
    auto* lamp = f.window.view()->findChild<QLabel*>(QStringLiteral("lamp"));
    f.game().loadCourse(QStringLiteral("テストコース"), TestCourse().image());
    f.window.sync();

    QTest::keyClick(f.window.windowHandle(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.game().view().zoom, 2);
    EXPECT_EQ(f.profile.readString(QStringLiteral("View"), QStringLiteral("Zoom"), QString(), 10, f.ini()),
              QStringLiteral("2"));
    EXPECT_EQ(f.window.view()->size(), QSize(1236, 720));
    EXPECT_EQ(limit->geometry(), QRect(976, 448, 210, 50));
    EXPECT_EQ(limit->font().pixelSize(), 48);
    EXPECT_EQ(clock->geometry(), QRect(976, 16, 258, 146));
    EXPECT_EQ(clock->font().pixelSize(), 128);
    EXPECT_EQ(clock->lineWidth(), 2);
    EXPECT_EQ(lamp->geometry(), QRect(1024, 224, 130, 130));

    // Each course pixel a 2 x 2 block of its own colour, no blending at the
    // edges (the start area's top-left corner at (10, 160)).
    const qreal dpr = f.window.devicePixelRatioF();
    const QImage shown = f.window.view()->grab().toImage();
    const TestCourse course;
    const auto at = [&](qreal x, qreal y) { return shown.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(at(20, 320), toQColor(course.start));
    EXPECT_EQ(at(21.5, 321.5), toQColor(course.start));
    EXPECT_EQ(at(19.5, 319.5), toQColor(course.wall));
    EXPECT_EQ(at(19.5, 321.5), toQColor(course.wall));

    // The lamp's picture doubled, pixel for pixel.
    f.game().press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.window.sync();
    EXPECT_EQ(lamp->pixmap().size(), QSize(130, 130));
    EXPECT_EQ(lamp->accessibleName(), QStringLiteral("カウントダウンのランプ: 赤"));
    f.game().release(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    settleBurst(f.window);

    // Back to 1: the form as it was.
    QTest::keyClick(f.window.windowHandle(), Qt::Key_1, Qt::ControlModifier);
    f.window.sync();
    EXPECT_EQ(f.window.view()->size(), QSize(618, 360));
    EXPECT_EQ(limit->geometry(), QRect(488, 224, 105, 25));
    EXPECT_EQ(limit->font().pixelSize(), 24);
    EXPECT_EQ(clock->lineWidth(), 1);
}

// ---- in this process: the child at each scale ------------------------------------------

TEST(ScaledScreens, JudgedOnThePixelUnderThePointerAtScalesOneOneAndAHalfAndTwo)
{
    QTemporaryDir dir;
    // A screen of 3840 x 2160 device pixels.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 3840, "height": 2160,
                       "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    }
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        env.insert(QString::fromLatin1(ChildScaleVariable), QString::fromLatin1(scale));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScaledScreenChild.*:TessuraWindowTest.ScaledScreen*")});
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 3 tests"))) << out.toStdString();
    }
}

TEST(ZoomMenu, TheChoiceIsStoredAndTheLargestZoomThatFitsIsUsed)
{
    WindowFixture f;
    Game& game = f.game();
    // The offscreen screen is 800 x 600: only zoom 1 fits.
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    menuItem(f.window.menuBar(), ZoomCaptions[2])->trigger();
    EXPECT_EQ(game.parts().zoom.chosen(), 3);
    EXPECT_EQ(game.view().zoom, 1);
    EXPECT_TRUE(menuItem(f.window.menuBar(), ZoomCaptions[0])->isChecked());
    EXPECT_FALSE(menuItem(f.window.menuBar(), ZoomCaptions[2])->isChecked());
    EXPECT_EQ(f.window.view()->size(), QSize(618, 360));
    EXPECT_EQ(f.profile.readString(QStringLiteral("View"), QStringLiteral("Zoom"), QString(), 10, f.ini()),
              QStringLiteral("3"));

    // On a larger screen the choice is used as far as it fits.
    for (const auto& [largest, used] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{1, 1}}) {
        game.fitZoom(largest);
        EXPECT_EQ(game.view().zoom, used);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(game.view().commands.zooms[i].checked, i + 1 == used);
    }
    EXPECT_EQ(game.parts().zoom.chosen(), 3);
}

TEST(ZoomMenu, AStoredZoomIsRestoredAndOneOutsideOneToThreeIsOne)
{
    const struct {
        const char* stored;
        int chosen;
    } cases[] = {{"2", 2}, {"3", 3}, {"1", 1}, {"0", 1}, {"4", 1}, {"-2", 1}, {"x", 1}, {"", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        GameFixture g;
        if (*c.stored) {
            QFile file(g.ini());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[View]\r\nZoom=") + c.stored + "\r\n");
        }
        g.game->startUp();
        g.settle();
        EXPECT_EQ(g.game->parts().zoom.chosen(), c.chosen);
        EXPECT_EQ(g.game->view().zoom, c.chosen);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g.game->view().commands.zooms[i].checked, i + 1 == c.chosen);
    }
}

TEST(ZoomMenu, TessuraHasTheSameMenuBeforeHelpKeptForTheSession)
{
    QTemporaryDir dir;
    TessuraWindow w(dir.path());
    const QList<QAction*> menus = w.menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[2]->text(), QStringLiteral("表示(&V)"));
    const QList<QAction*> view = menus[2]->menu()->actions();
    ASSERT_EQ(view.size(), 1);
    EXPECT_EQ(view[0]->text(), QStringLiteral("拡大(&Z)"));
    const QList<QAction*> zooms = view[0]->menu()->actions();
    ASSERT_EQ(zooms.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zooms[i], w.zoomActions[size_t(i)]);
        EXPECT_EQ(zooms[i]->text(), ZoomCaptions[i]);
        EXPECT_EQ(zooms[i]->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
        EXPECT_TRUE(zooms[i]->actionGroup() && zooms[i]->actionGroup()->isExclusive());
    }
    EXPECT_TRUE(zooms[0]->isChecked());
    // Ctrl+1, Ctrl+2 and Ctrl+3 were free.
    QStringList keys;
    QList<QAction*> todo = w.menuBar()->actions();
    while (!todo.isEmpty()) {
        QAction* a = todo.takeFirst();
        if (a->menu())
            todo += a->menu()->actions();
        else if (!a->shortcut().isEmpty()) {
            EXPECT_FALSE(keys.contains(a->shortcut().toString())) << a->shortcut().toString().toStdString();
            keys << a->shortcut().toString();
        }
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+3")));
    // The 800 x 600 offscreen screen holds only zoom 1: the choice is kept, 1 is ticked.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    zooms[1]->trigger();
    EXPECT_EQ(w.chosenZoom(), 2);
    EXPECT_EQ(w.zoomInEffect(), 1);
    EXPECT_TRUE(zooms[0]->isChecked());
    EXPECT_EQ(w.centralWidget()->size(), QSize(598, 360));
}
