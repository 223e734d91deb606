// The game window and its dialogs as the player sees them: the menu bar built
// from the model's items, the side-panel labels, the forwarding of mouse, key and
// menu events to the model, the layouts of the clear, about and colour dialogs,
// and where the settings file is kept.
#include "colour_swatch.h"
#include "fakes.h"
#include "replays/bestrunfile.h"
#include "form3.h"
#include "form4.h"
#include "form5.h"
#include "window.h"

#include <QAction>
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
#include <gtest/gtest.h>

namespace {

// A game window on a fresh settings folder with fake clock and sound.
struct WindowFixture {
    QTemporaryDir dir;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    GameWindow window{profile, clock, random, sound, dir.path()};

    Form1& form() { return window.form(); }
    QString ini() const { return dir.filePath(QStringLiteral("Vexil.ini")); }

    // A point of the client area in the coordinates of the window's QWindow.
    QPoint inWindow(QPoint client) const { return window.view()->mapTo(&window, client); }

    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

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
            else if (auto* clear = qobject_cast<Form3*>(dialog))
                texts << clear->Label1->text();
            else
                texts << QString();
            dialog->reject();
        });
        timer.start();
    }
};

struct MenuRow {
    int depth;
    const char* caption;
    const char* shortcut;
    bool enabled, visible, checkable, checked;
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

TEST(GameWindowMenus, TheMenuBarShowsEveryItemWithItsShortcutAndState)
{
    WindowFixture f;
    const MenuRow expected[] = {
        {0, "ファイル(&F)", "", true, true, false, false},
        {1, "旧標準ステージ(&D)", "", true, true, false, false},
        {2, "ステージ１(&1)", "Ctrl+F1", true, true, false, false},
        {2, "ステージ２(&2)", "Ctrl+F2", false, true, false, false},
        {2, "ステージ３(&3)", "Ctrl+F3", false, true, false, false},
        {2, "ステージ４(&4)", "Ctrl+F4", false, true, false, false},
        {2, "ファイナルステージ(&5)", "Ctrl+F5", false, false, false, false},
        {1, "新標準ステージ(&N)", "", true, true, false, false},
        {2, "ステージ１(&1)", "Shift+F1", true, true, false, false},
        {2, "ステージ２(&2)", "Shift+F2", false, true, false, false},
        {2, "ステージ３(&3)", "Shift+F3", false, true, false, false},
        {2, "ステージ４(&4)", "Shift+F4", false, true, false, false},
        {2, "ステージ５(&5)", "Shift+F5", false, true, false, false},
        {2, "ファイナルステージ(&6)", "Shift+F6", false, false, false, false},
        {1, "ファイルを開く(&O)", "Ctrl+O", true, true, false, false},
        {1, "終了(&Q)", "Ctrl+Q", true, true, false, false},
        {0, "設定(&S)", "", true, true, false, false},
        {1, "サウンド(&M)", "", true, true, false, false},
        {2, "Beep音(&B)", "Ctrl+B", true, true, true, false},
        {2, "Wav ファイル(&E)", "Ctrl+E", true, true, true, true},
        {1, "失敗したとき円を描く回数(&C)", "", true, true, false, false},
        {2, "200回(&3)", "", true, true, true, false},
        {2, "350回(&5)", "", true, true, true, false},
        {2, "500回(&1)", "", true, true, true, true},
        {2, "1000回(&2)", "", true, true, true, false},
        {1, "カーソル形状(&K)", "", true, true, false, false},
        {2, "Zorvak(&B)", "", true, true, true, true},
        {2, "普通の矢印(&Y)", "", true, true, true, false},
        {2, "十字(&J)", "", true, true, true, false},
        {1, "カウントスピード(&C)", "", true, true, false, false},
        {2, "速い(&H)", "", true, true, true, false},
        {2, "少し速い(&S)", "", true, true, true, false},
        {2, "普通(&N)", "", true, true, true, true},
        {2, "遅い(&O)", "", true, true, true, false},
        {0, "色を見る(&C) F2", "", true, true, false, false},
        {0, "記録(&R)", "", true, true, false, false},
        {1, "ベストランを再生(&P)", "Ctrl+R", false, true, false, false},
        {1, "ゴーストを表示(&G)", "Ctrl+G", true, true, true, false},
        {1, "ベストランを書き出す(&X)...", "", false, true, false, false},
        {1, "ベストランを読み込む(&I)...", "", false, true, false, false},
        {0, "ヘルプ(&H)", "", true, true, false, false},
        {1, "ヘルプ(&H)", "", true, true, false, false},
        {1, "このソフトについて(&A)", "Ctrl+A", true, true, false, false},
    };
    const auto rows = menuRows(f.window);
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuRow& e = expected[i];
        const auto& [depth, a] = rows[i];
        SCOPED_TRACE(e.caption);
        EXPECT_EQ(depth, e.depth);
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut)));
        EXPECT_EQ(a->isEnabled(), e.enabled);
        EXPECT_EQ(a->isVisible(), e.visible);
        EXPECT_EQ(a->isCheckable(), e.checkable);
        EXPECT_EQ(a->isChecked(), e.checked);
    }
}

TEST(GameWindowMenus, ChangesToTheModelsItemsShowAfterSync)
{
    WindowFixture f;
    f.form().mnuSStage[4].visible = true;
    f.form().mnuSStage[4].enabled = true;
    f.form().mnuNStage[1].enabled = true;
    f.form().mnuSound[1].checked = false;
    f.form().mnuSound[0].checked = true;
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
    f.form().iniPath = f.ini();
    QAction* circles200 = findAction(f.window, QStringLiteral("200回(&3)"));
    ASSERT_TRUE(circles200);
    circles200->trigger();
    EXPECT_EQ(f.form().failCircleCount, 200);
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

    f.form().caption = QStringLiteral("Zorvak v2.0 ステージ1");
    f.window.sync();
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Zorvak v2.0 ステージ1"));
}

TEST(GameWindowLayout, SidePanelLabelsStandWhereTheFormPutsThem)
{
    WindowFixture f;
    const struct {
        const char* name;
        QRect geometry;
        int pixelSize;
        bool visible;
        QString text;
    } labels[] = {
        {"Label1", {488, 8, 129, 73}, 64, false, QString()},
        {"Label2_0", {480, 92, 133, 89}, 96, false, QStringLiteral("Go!")},
        {"Label2_1", {488, 96, 133, 89}, 96, false, QStringLiteral("Go!")},
        {"Label3_0", {488, 192, 105, 25}, 24, true, QStringLiteral("制限時間")},
        {"Label3_1", {488, 224, 105, 25}, 24, true, QString()},
        {"Label3_2", {488, 256, 105, 25}, 24, false, QStringLiteral("最高記録")},
        {"Label3_3", {488, 288, 105, 25}, 24, true, QString()},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = f.window.view()->findChild<QLabel*>(QString::fromLatin1(l.name));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->geometry(), l.geometry);
        EXPECT_EQ(label->font().pixelSize(), l.pixelSize);
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(label->font().families().contains(QStringLiteral("IPAPGothic")));
        EXPECT_EQ(label->isVisibleTo(f.window.view()), l.visible);
        EXPECT_EQ(label->text(), l.text);
        EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    auto* label1 = f.window.view()->findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_EQ(label1->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    EXPECT_EQ(label1->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(label1->autoFillBackground());
    EXPECT_EQ(label1->alignment(), Qt::AlignCenter);
    auto* red = f.window.view()->findChild<QLabel*>(QStringLiteral("Label2_0"));
    auto* shadow = f.window.view()->findChild<QLabel*>(QStringLiteral("Label2_1"));
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(shadow->palette().color(QPalette::WindowText), QColor(Qt::black));
    // The red "Go!" lies above its black shadow.
    const QObjectList stack = f.window.view()->children();
    EXPECT_GT(stack.indexOf(red), stack.indexOf(shadow));

    auto* image2 = f.window.view()->findChild<QLabel*>(QStringLiteral("Image2"));
    ASSERT_TRUE(image2);
    EXPECT_EQ(image2->geometry(), QRect(512, 112, 65, 65));
    EXPECT_FALSE(image2->isVisibleTo(f.window.view()));

    // What the model shows, the labels show.
    f.form().Label1 = {QStringLiteral("12"), true};
    f.form().Label2[0].visible = f.form().Label2[1].visible = true;
    f.form().Image2 = {true, 1};
    f.window.sync();
    EXPECT_EQ(label1->text(), QStringLiteral("12"));
    EXPECT_TRUE(label1->isVisibleTo(f.window.view()));
    EXPECT_TRUE(red->isVisibleTo(f.window.view()) && shadow->isVisibleTo(f.window.view()));
    EXPECT_TRUE(image2->isVisibleTo(f.window.view()));
    EXPECT_EQ(image2->pixmap().size(), QSize(65, 65));
}

TEST(GameWindowEvents, PressMoveAndReleaseReachTheModelInClientCoordinates)
{
    WindowFixture f;
    Form1& form = f.form();
    form.failCircleCount = 200;
    form.surface.fillBox(100, 100, 140, 140, form.startColor);
    form.goalColor = rgb(0, 0, 255);
    form.pathColor = rgb(0, 255, 0);
    form.surface.fillBox(141, 100, 180, 140, form.goalColor); // beside the start area
    f.show();

    // The right button starts nothing while the hidden mode is off.
    QTest::mousePress(f.window.windowHandle(), Qt::RightButton, {}, f.inWindow({110, 120}));
    QTest::mouseRelease(f.window.windowHandle(), Qt::RightButton, {}, f.inWindow({110, 120}));
    EXPECT_FALSE(form.running);

    QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
    EXPECT_TRUE(form.running && form.countingDown);
    EXPECT_TRUE(f.window.view()->findChild<QLabel*>(QStringLiteral("Image2"))->isVisible());

    QTest::mouseMove(f.window.windowHandle(), f.inWindow({115, 125}));
    EXPECT_EQ(form.cursorX, 115.0f);
    EXPECT_EQ(form.cursorY, 125.0f);

    // Letting go on the goal clears the stage: the clear message, then Form3.
    ModalRecorder modals;
    QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({160, 120}));
    EXPECT_FALSE(form.running);
    ASSERT_GE(modals.titles.size(), 2);
    EXPECT_EQ(modals.titles[0], QStringLiteral("Zorvak v2.0"));
    EXPECT_TRUE(modals.texts[0].startsWith(QStringLiteral("ステージクリア！ ")));
    EXPECT_EQ(modals.titles[1], QStringLiteral("ステージ CLEAR!!"));
    EXPECT_EQ(modals.texts[1], QStringLiteral("よくやりましたね。今度からはベストタイムに挑戦！"));
}

TEST(GameWindowEvents, MovesOutsideTheWindowWhileAButtonIsHeldArriveAsTheyAre)
{
    WindowFixture f;
    Form1& form = f.form();
    form.failCircleCount = 200;
    form.surface.fillBox(0, 100, 40, 140, form.startColor);
    f.show();

    QTest::mousePress(f.window.windowHandle(), Qt::MiddleButton, {}, f.inWindow({10, 120}));
    ASSERT_TRUE(form.running);
    QTest::mouseMove(f.window.windowHandle(), f.inWindow({-30, 50}));
    EXPECT_EQ(form.cursorX, -30.0f);
    EXPECT_EQ(form.cursorY, 50.0f);
    // Outside the client area is wall.
    EXPECT_FALSE(form.running);
    QTest::mouseRelease(f.window.windowHandle(), Qt::MiddleButton, {}, f.inWindow({-30, 50}));
}

TEST(GameWindowEvents, AButtonLetGoWhileADialogShowsEndsTheRunWhenItCloses)
{
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go behind the colour check" : "still held");
        WindowFixture f;
        Form1& form = f.form();
        form.failCircleCount = 200;
        form.pathColor = rgb(0, 255, 0);
        form.surface.fillBox(100, 100, 140, 140, form.startColor);
        f.show();
        QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
        ASSERT_TRUE(form.running);
        // The release goes to the window, which the dialog blocks: it never
        // reaches the model as a release.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (letGo)
                QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({110, 120}));
            EXPECT_TRUE(form.running);
            dialog->reject();
        });
        QTest::keyClick(f.window.windowHandle(), Qt::Key_F2);
        EXPECT_EQ(bool(form.running), !letGo);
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
        EXPECT_EQ(f.window.allowSessionEnd(), answer == QMessageBox::Yes);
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
    f.form().startColor = rgb(1, 2, 3);
    QTest::keyClick(f.window.windowHandle(), Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_EQ(modals.titles, QStringList{QStringLiteral("色の確認")});

    // Ctrl+A is the about item's shortcut (shortcuts work in the active window).
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(modals.titles.size(), 2);
    EXPECT_EQ(modals.titles[1], QStringLiteral("Zorvakについて"));
}

TEST(GameWindowEvents, TheQuitItemAsksWithNoAsTheDefault)
{
    WindowFixture f;
    QString question;
    bool noIsDefault = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        question = box->text();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        box->button(QMessageBox::No)->click();
    });
    findAction(f.window, QStringLiteral("終了(&Q)"))->trigger();
    EXPECT_EQ(question, QStringLiteral("Zorvak を終了しますか?"));
    EXPECT_TRUE(noIsDefault);
}

TEST(GameDialogs, ClearDialogLayout)
{
    Form3 d(QStringLiteral("まだまだ簡単だな"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("ステージ CLEAR!!"));
    EXPECT_EQ(d.geometry(), QRect(104, 102, 327, 251));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_EQ(d.Image1->geometry(), QRect(48, 0, 229, 130));
    EXPECT_TRUE(d.Image1->hasScaledContents());
    EXPECT_EQ(d.Label1->geometry(), QRect(8, 144, 305, 57));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("まだまだ簡単だな"));
    EXPECT_EQ(d.Label1->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(d.Label1->font().pixelSize(), 19);
    EXPECT_EQ(d.Command1->geometry(), QRect(104, 216, 121, 25));
    EXPECT_EQ(d.Command1->text(), QStringLiteral("OK"));
    EXPECT_FALSE(d.Command1->isDefault());
    d.show();
    d.Command1->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(GameDialogs, AboutDialogLayoutAndTheHiddenModeLine)
{
    for (const bool hidden : {false, true}) {
        Form4 d(hidden);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Zorvakについて"));
        EXPECT_EQ(d.geometry(), QRect(90, 99, 397, 243));
        EXPECT_EQ(d.palette().color(QPalette::Window), QColor(0, 255, 0));
        EXPECT_EQ(d.Image1->geometry(), QRect(24, 24, 36, 36));
        EXPECT_EQ(d.Label1->geometry(), QRect(88, 24, 265, 33));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Zorvak v2.0"));
        EXPECT_EQ(d.Label1->palette().color(QPalette::Window), QColor(0, 255, 255));
        const QFont title = d.Label1->font();
        EXPECT_TRUE(title.bold() && title.italic() && title.underline());
        EXPECT_EQ(title.pixelSize(), 29);
        EXPECT_EQ(d.Label3_1->geometry(), QRect(24, 144, 353, 33));
        EXPECT_EQ(d.Label3_1->text(), QStringLiteral("裏技開放中"));
        EXPECT_EQ(d.Label3_1->isVisibleTo(&d), hidden);
        EXPECT_EQ(d.Command1->geometry(), QRect(160, 200, 73, 25));
        EXPECT_TRUE(d.Command1->isDefault());
        d.show();
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(GameDialogs, ColourCheckLayout)
{
    const Colour colours[3] = {rgb(255, 255, 255), rgb(1, 2, 3), rgb(200, 100, 50)};
    Form5 d(colours[0], colours[1], colours[2]);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("色の確認"));
    EXPECT_EQ(d.geometry(), QRect(147, 134, 311, 215));
    EXPECT_FALSE(d.windowFlags()
                 & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint
                    | Qt::WindowSystemMenuHint));
    const char* names[3] = {"スタート地点の色", "ゴール地点の色", "通過部分の色"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.Label1[i]->text(), QString::fromUtf8(names[i]));
        EXPECT_EQ(d.Label1[i]->geometry(), QRect(8, 16 + 56 * i, 185, 33));
        EXPECT_EQ(d.Label1[i]->alignment(), Qt::AlignCenter);
        EXPECT_EQ(d.Shape1[i]->geometry(), QRect(200, 8 + 56 * i, 97, 49));
        EXPECT_EQ(d.Shape1[i]->grab().toImage().pixelColor(48, 24), toQColor(colours[i]));
    }
    EXPECT_EQ(d.Command1->geometry(), QRect(104, 176, 105, 33));
    EXPECT_EQ(d.Command1->font().pixelSize(), 16);
    EXPECT_TRUE(d.Command1->isDefault());
}

TEST(GameDialogs, ColourCheckClosesOnOkEnterOrTheRealReleaseOfF2)
{
    struct Case {
        const char* what;
        std::function<void(Form5&)> act;
        bool closes;
    };
    const Case cases[] = {
        {"OK", [](Form5& d) { d.Command1->click(); }, true},
        {"Enter", [](Form5& d) { QTest::keyClick(&d, Qt::Key_Return); }, true},
        {"F2 released", [](Form5& d) { QTest::keyRelease(&d, Qt::Key_F2); }, true},
        {"F2 released by key repeat",
         [](Form5& d) {
             QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), true);
             QApplication::sendEvent(&d, &repeat);
         },
         false},
        {"Escape", [](Form5& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"F2 pressed", [](Form5& d) { QTest::keyPress(&d, Qt::Key_F2); }, false},
    };
    for (const Case& c : cases) {
        Form5 d(White, Black, Black);
        d.show();
        c.act(d);
        EXPECT_EQ(!d.isVisible(), c.closes) << c.what;
    }
}

// ---- the 記録 menu: best runs watched again and raced ---------------------------

namespace {

// A best run of new-series stage 1 kept where the game looks for it: the press
// on (60, 200), then along to (200, 200) after "Go!" at 3 s, ending at 5 s.
void keepStage1Run(WindowFixture& f)
{
    f.form().mnuNStage_Click(0);
    BestRun run;
    run.key = f.form().stageName;
    run.courseSum = courseChecksum(f.form().surface.picture());
    run.hundredths = 200;
    run.dateMs = 1'700'000'000'000; // a date a run can have (the reader refuses 1970)
    Track& t = run.track;
    for (std::uint32_t ms = 0; ms <= 5000; ms += 100)
        t.points.push_back({ms, std::int16_t(ms < 3000 ? 60 : 60 + (ms - 3000) * 140 / 2000), 200});
    t.yellowMs = 1000;
    t.greenMs = 2000;
    t.goMs = 3000;
    t.endMs = 5000;
    t.end = RunEnd::Clear;
    t.endX = 200;
    t.endY = 200;
    QDir().mkpath(QFileInfo(f.form().bestRunPath()).absolutePath());
    ASSERT_TRUE(writeBestRunFile(f.form().bestRunPath(), run, nullptr));
    f.form().mnuNStage_Click(0);
    ASSERT_TRUE(f.form().replays.best);
    f.window.sync();
}

} // namespace

TEST(GameWindowBestRuns, NoTwoItemsShareAShortcut)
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

TEST(GameWindowBestRuns, CtrlRPlaysTheReplayWithAPaintedMarkerAndAClickStopsIt)
{
    WindowFixture f;
    f.show();
    keepStage1Run(f);
    EXPECT_TRUE(findAction(f.window, QStringLiteral("ベストランを再生(&P)"))->isEnabled());
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(f.window.windowHandle(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(f.form().replayActive());
    const QImage surfaceBefore = f.form().surface.image();

    f.clock.advance(4.0); // one second after "Go!": at (130, 200)
    QTest::qWait(60);     // a frame or two
    ASSERT_TRUE(f.form().replayActive());
    EXPECT_EQ(f.window.replayMarkerRect().center(), QPoint(130, 200));
    const QImage shown = f.window.view()->grab().toImage();
    // The ring's white rim is on screen; the surface the run reads is as it was.
    bool white = false;
    for (int dx = -8; dx <= 8; ++dx)
        white = white || shown.pixelColor(130 + dx, 200) == QColor(Qt::white);
    EXPECT_TRUE(white);
    EXPECT_EQ(f.form().surface.image().pixel(130 + 6, 200), surfaceBefore.pixel(130 + 6, 200));
    EXPECT_NE(shown.pixel(130 + 6, 200), surfaceBefore.pixel(130 + 6, 200));

    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, f.inWindow({400, 300}));
    EXPECT_FALSE(f.form().replayActive());
    EXPECT_TRUE(f.window.replayMarkerRect().isNull());
}

TEST(GameWindowBestRuns, TheGhostIsPaintedOverTheWindowNeverIntoTheSurface)
{
    WindowFixture f;
    f.show();
    keepStage1Run(f);
    f.form().mnuReplay_Click(1);
    // The player's own run, one second after "Go!".
    f.form().running = True16;
    f.form().countingDown = False16;
    f.form().startTime = f.clock.t - 1.0;
    const QImage surfaceBefore = f.form().surface.image();
    f.window.sync();
    EXPECT_EQ(f.window.ghostMarkerRect().center(), QPoint(130, 200));
    const QImage shown = f.window.view()->grab().toImage();
    EXPECT_EQ(f.form().surface.image(), surfaceBefore);
    int changed = 0;
    for (int y = 190; y <= 210; ++y)
        for (int x = 120; x <= 140; ++x)
            changed += shown.pixel(x, y) != surfaceBefore.pixel(x, y);
    EXPECT_GT(changed, 10);
    // Away from the ghost the window shows the surface as it is.
    EXPECT_EQ(shown.copy(300, 0, 100, 100), surfaceBefore.copy(300, 0, 100, 100).convertToFormat(shown.format()));
    // With the run over, the ghost is gone.
    f.form().running = False16;
    f.window.sync();
    EXPECT_TRUE(f.window.ghostMarkerRect().isNull());
}
