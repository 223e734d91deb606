// Start-up, stage selection and loading, and opening custom courses.
#include "fakes.h"
#include "numbertext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Copies the title screen before startUp so the end state can be compared whole, not just at the
// burst's centre pixel.
TEST(StartUp, LeavesTheIdleTitleScreen)
{
    GameFixture f;
    const QImage title = f.game->surface().image().copy();
    f.game->startUp();
    // ASSERT stops the test if startUp scheduled no burst frames, because the tick and settle
    // below would then measure nothing.
    ASSERT_TRUE(f.game->view().clocks.burstFrames);
    f.game->tick(GameClock::BurstFrame);
    const Colour during = f.game->surface().colourAt(300, 180);
    // The 1 counts the BurstFrame tick already made, so frames is the whole length of the burst.
    const int frames = 1 + f.settle();
    EXPECT_TRUE(f.game->view().stage.isEmpty());
    EXPECT_FALSE(f.game->view().signs.clockRunning);
    EXPECT_FALSE(f.game->view().clocks.hazards); // no stage, no hazards
    EXPECT_FALSE(f.game->view().signs.clockShown);
    EXPECT_FALSE(f.game->view().bestTimeCaptionShown);
    // With no course loaded, the legend's start colour is White.
    EXPECT_EQ(f.game->parts().run.legend().start, White);
    EXPECT_EQ(f.game->view().caption, "Zorvak v2.0");
    EXPECT_EQ(f.game->view().settingsFile, f.ini());
    EXPECT_EQ(f.game->view().helpFile, f.dir.filePath("Vexil.hlp"));
    // The intro burst: 500 circles with lines from (300, 180), in many frames,
    // and no trace of it afterwards.
    EXPECT_GE(frames, 50);
    EXPECT_NE(during, f.game->surface().colourAt(300, 180));
    // Comparing the full image with the copy taken before startUp shows that no pixel of the burst
    // is left anywhere.
    EXPECT_EQ(f.game->surface().image(), title);
    EXPECT_EQ(f.sound.played.size(), 1u); // the start-up sound
}

// The folder is given with a trailing "/", and each derived path must still join folder and file
// name with exactly one "/".
TEST(StartUp, AFolderEndingInASeparatorGetsOne)
{
    GameFixture g;
    DrivenGame game{g.host};
    // The game is built by hand instead of by the fixture so that its folder argument can end in a
    // separator.
    game = std::make_unique<Game>(g.host, g.profile, g.clock, g.random, g.sound, g.dir.path() + "/");
    game->startUp();
    settleBurst(*game, g.host);
    EXPECT_EQ(game->view().settingsFile, g.dir.path() + "/Vexil.ini");
    EXPECT_EQ(game->view().helpFile, g.dir.path() + "/Vexil.hlp");
}

// The two fixtures differ only in their clock, and each draws one burst frame, so equal images
// show the frame does not depend on the time.
TEST(StartUp, TheIntroBurstIsTheSameAtEveryStart)
{
    GameFixture a, b;
    // Another start, at another time of day: the burst does not depend on the clock.
    b.clock.advance(4321.5);
    for (GameFixture* g : {&a, &b}) {
        g->game->startUp();
        g->game->tick(GameClock::BurstFrame);
    }
    EXPECT_EQ(a.game->surface().image(), b.game->surface().image());
}

TEST(Stages, EveryStageCommandLoadsItsCourse)
{
    GameFixture f(Start::Yes);
    // Stores progress for both series so that every built-in stage command is open;
    // takeOverStoredProgress reads it, and the empty-name loadCourse brings the menus up to date.
    f.profile.writeString("Settei", "Cleared", Records::progressCode(Series::Old, 4), f.ini());
    f.profile.writeString("Settei", "NSCleared", Records::progressCode(Series::New, 5), f.ini());
    f.game->parts().records.takeOverStoredProgress();
    f.game->loadCourse(QString(), f.game->surface().picture()); // the menus follow the progress
    for (const BuiltinCourse& c : builtinCourses()) {
        SCOPED_TRACE(c.stageName);
        // Each load must centre exactly once, so the count is compared with its value just before
        // that load.
        const int centredBefore = f.host.centred;
        if (c.series == Series::Old)
            f.game->loadStage(Series::Old, c.menuIndex);
        else
            f.game->loadStage(Series::New, c.menuIndex);
        const QString name = QString::fromUtf8(c.stageName);
        EXPECT_EQ(f.game->view().stage, name);
        EXPECT_EQ(f.game->view().caption, "Zorvak v2.0 " + name);
        EXPECT_EQ(f.game->parts().run.legend().start, c.start);
        EXPECT_EQ(f.game->parts().run.legend().goal, c.goal);
        EXPECT_EQ(f.game->parts().run.legend().path, c.path);
        EXPECT_EQ(f.game->parts().run.legend().limitSeconds, c.timeLimit);
        // The two texts are formatted differently: limitText goes through numberText (30 gives "
        // 30秒", as the best-time test shows), while bestTimeText with no stored time is the plain
        // number.
        EXPECT_EQ(f.game->view().limitText, numberText(c.timeLimit) + "秒");
        EXPECT_EQ(f.game->view().bestTimeText, QString::number(c.timeLimit) + "秒");
        EXPECT_EQ(f.host.centred, centredBefore + 1);
        EXPECT_EQ(f.game->surface().picture().size(), QSize(480, 360));
    }
}

TEST(Stages, ALockedStageDoesNotLoad)
{
    GameFixture f(Start::Yes);
    // A fresh fixture stores no progress, so both of these stages stay locked.
    f.game->loadStage(Series::New, 1);
    f.game->loadStage(Series::Old, 4);
    EXPECT_TRUE(f.game->view().stage.isEmpty());
}

TEST(Stages, BestTimeFromTheSettingsFileOrTheLimit)
{
    GameFixture f(Start::Yes);
    f.game->loadStage(Series::New, 0);
    EXPECT_EQ(f.game->view().bestTimeText, "30秒");
    EXPECT_EQ(f.game->view().limitText, " 30秒");
    // Times are kept in hundredths of a second: the 30 s limit is 3000, and a stored "1234" shows
    // as "12.34秒".
    EXPECT_EQ(f.game->view().bestTime, 3000);
    f.profile.writeString("HighScore", "ステージ1", "1234", f.ini());
    f.game->loadStage(Series::New, 0);
    EXPECT_EQ(f.game->view().bestTimeText, "12.34秒");
    EXPECT_EQ(f.game->view().bestTime, 1234);
    EXPECT_TRUE(f.game->view().bestTimeCaptionShown);
    EXPECT_TRUE(f.game->view().signs.clockShown);
    // A stored zero cannot be a real time: the limit stands instead.
    f.profile.writeString("HighScore", "ステージ1", " 0", f.ini());
    f.game->loadStage(Series::New, 0);
    EXPECT_EQ(f.game->view().bestTime, 3000);
}

TEST(Stages, LoadingDuringARunEndsItWithoutTheFailureEffect)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.game->tick(GameClock::Run);
    // The random draw count is recorded before the load, and an unchanged count is how the test
    // shows that no failure effect ran.
    const long draws = f.random.draws;
    f.game->loadStage(Series::New, 0);
    EXPECT_FALSE(f.game->parts().run.armed());
    EXPECT_FALSE(f.game->view().signs.clockRunning);
    EXPECT_TRUE(f.game->view().signs.clockText.isEmpty());
    EXPECT_EQ(f.random.draws, draws);
}

TEST(Stages, ASmallPictureReadsTheBackgroundAtItsMissingCorners)
{
    GameFixture f(Start::Yes);
    const TestCourse course;
    f.loadCourse(course, "small");
    // Before the first load the background is black...
    GameFixture g(Start::Yes);
        g.game->loadCourse("small", course.image(300, 200));
    EXPECT_EQ(g.game->parts().run.legend().path, Black);
    EXPECT_EQ(g.game->parts().run.legend().goal, Black);
    EXPECT_EQ(g.game->parts().run.legend().start, Black);
    // ...and the button face after it.
    g.game->loadCourse(g.game->view().stage, course.image(300, 200));
    EXPECT_EQ(g.game->parts().run.legend().start, g.host.face);
    EXPECT_EQ(g.game->parts().run.legend().path, g.host.face);
}

namespace {
// Creates the folder if needed and saves the image there as BMP; a failed save fails the test but
// still returns the path.
QString writeCourseFile(const QString& folder, const QString& name, const QImage& image)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

// Holds what a load can change: stage, caption, best time, time limit and picture. The defaulted
// == compares every field.
struct Snapshot {
    QString stage, caption;
    int best, limit;
    QImage picture;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snap(const Game& f) { return {f.view().stage, f.view().caption, f.view().bestTime, f.parts().run.legend().limitSeconds, f.surface().picture()}; }
} // namespace

TEST(CustomCourses, CancelChangesNothing)
{
    GameFixture f(Start::Yes);
    const QString path = writeCourseFile(f.dir.path() + "/c", "course.bmp", TestCourse{}.image());
    // The three starting states are nothing loaded, a built-in stage, and a custom file opened
    // through the chooser. In each one, a chooser that returns no path must leave the snapshot
    // equal.
    const std::function<void(GameFixture&)> setups[] = {
        [](GameFixture&) {},
        [](GameFixture& p) { p.game->loadStage(Series::New, 0); },
        [&](GameFixture& p) {
            // Capturing path by reference works because path lives until the end of the test, past
            // every use of the setups.
            p.host.chooser = [&]() { return std::optional<QString>(path); };
            p.game->openCourseFile();
        },
    };
    for (const auto& setup : setups) {
        GameFixture g(Start::Yes);
        setup(g);
        const Snapshot before = snap(*g.game);
        g.host.chooser = []() { return std::optional<QString>(); };
        g.game->openCourseFile();
        EXPECT_TRUE(snap(*g.game) == before);
    }
}

// The full path is both the stage name and the best-time key, so two identical files in different
// folders are told apart. The first finds " 987" (9.87秒), and the copy has no stored time, so it
// shows its limit of 3 steps × 5 s = 15秒.
TEST(CustomCourses, APathIsTheStageNameAndTheBestTimeKey)
{
    GameFixture f(Start::Yes);
    TestCourse course;
    course.limitStep = 3;
    const QString path = writeCourseFile(f.dir.path() + "/one", "mine.bmp", course.image());
    const QString copy = writeCourseFile(f.dir.path() + "/two", "mine.bmp", course.image());
    f.profile.writeString("HighScore", path, " 987", f.ini());
    QString chosen = path;
    f.host.chooser = [&]() { return std::optional<QString>(chosen); };
    f.game->openCourseFile();
    EXPECT_EQ(f.game->view().stage, path);
    EXPECT_EQ(f.game->view().caption, "Zorvak v2.0 " + path);
    EXPECT_EQ(f.game->view().bestTimeText, "9.87秒");
    chosen = copy;
    f.game->openCourseFile();
    EXPECT_EQ(f.game->view().bestTimeText, "15秒");
}

TEST(CustomCourses, ACopyOfAHazardStageNeverAnimates)
{
    GameFixture f(Start::Yes);
    const QImage stage3(builtinCoursePath(*builtinCourseNamed(QStringLiteral("ステージ3"))));
    ASSERT_FALSE(stage3.isNull());
    const QString path = writeCourseFile(f.dir.path(), "stage3.bmp", stage3);
    f.host.chooser = [&]() { return std::optional<QString>(path); };
    f.game->openCourseFile();
    EXPECT_FALSE(f.game->view().clocks.hazards);
    // takeDirty clears whatever the load marked, so any dirt after the five hazard ticks would
    // come from animation.
    f.game->surface().takeDirty();
    for (int i = 0; i < 5; ++i)
        f.game->tick(GameClock::Hazards);
    EXPECT_TRUE(f.game->surface().dirty().isEmpty());
}

TEST(CustomCourses, AnUnreadableFileLeavesTheGameAsItWas)
{
    GameFixture f(Start::Yes);
    const QString folder = f.dir.path() + "/bad";
    // A directory named like a course file, to be chosen as if it were one.
    QDir().mkpath(folder + "/folder.bmp");
    const QByteArray good = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TestCourse{}.image().save(&buffer, "BMP");
        return bytes;
    }();
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray huge = good;
    // Width and height fields of the information header: 100000 x 100000.
    const qint32 big = 100000;
    memcpy(huge.data() + 18, &big, 4);
    memcpy(huge.data() + 22, &big, 4);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        TestCourse{}.image().save(&buffer, "PNG");
    }
    // The bad files are: missing, a folder, empty, plain text, PNG bytes under a .bmp name, the
    // first 30 bytes of a valid BMP, and a header claiming 100000 x 100000.
    const QStringList bad = {
        folder + "/missing.bmp",
        folder + "/folder.bmp",
        write("empty.bmp", QByteArray()),
        write("text.bmp", "this is not a picture"),
        write("png.bmp", png),
        write("truncated.bmp", good.left(30)),
        write("huge.bmp", huge),
    };
    // A stage with a stored best time is loaded first, so the snapshot holds values that a faulty
    // load would visibly lose.
    f.profile.writeString("HighScore", "ステージ1", "1250", f.ini());
    f.game->loadStage(Series::New, 0);
    ASSERT_EQ(f.game->view().bestTime, 1250);
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        const Snapshot before = snap(*f.game);
        // Cleared on each pass, so the count of exactly one message belongs to this path alone.
        f.host.messages.clear();
        f.host.chooser = [&]() { return std::optional<QString>(path); };
        f.game->openCourseFile();
        EXPECT_TRUE(snap(*f.game) == before);
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_TRUE(f.host.messages[0].text.contains(path));
    }
}
