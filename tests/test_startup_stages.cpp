// Start-up, stage selection and loading, and opening custom courses.
#include "fakes.h"
#include "numbertext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(StartUp, LeavesTheIdleTitleScreen)
{
    GameFixture f;
    const QImage title = f.form->surface.image().copy();
    Colour during = NoColour;
    f.host.onPresent = [&] {
        if (during == NoColour)
            during = f.form->surface.colourAt(300, 180);
    };
    f.form->load();
    EXPECT_TRUE(f.form->stageName.isEmpty());
    EXPECT_FALSE(f.form->Timer1.enabled);
    EXPECT_TRUE(f.form->Timer2.enabled);
    EXPECT_FALSE(f.form->Label1.visible);
    EXPECT_FALSE(f.form->Label3[2].visible);
    EXPECT_EQ(f.form->startColor, White);
    EXPECT_EQ(f.form->caption, "Zorvak v2.0");
    EXPECT_EQ(f.form->iniPath, f.ini());
    EXPECT_EQ(f.form->helpFile, f.dir.filePath("Vexil.hlp"));
    // The intro burst: 500 circles with lines from (300, 180), in many frames,
    // and no trace of it afterwards.
    EXPECT_EQ(f.random.draws, 4 * 500);
    EXPECT_GE(f.host.presents, 50);
    EXPECT_NE(during, f.form->surface.colourAt(300, 180));
    EXPECT_EQ(f.form->surface.image(), title);
    EXPECT_EQ(f.sound.played.size(), 1u); // the start-up sound
}

TEST(StartUp, AFolderEndingInASeparatorGetsOne)
{
    GameFixture g;
    Form1 form(g.host, g.profile, g.clock, g.random, g.sound, g.dir.path() + "/");
    form.load();
    EXPECT_EQ(form.iniPath, g.dir.path() + "/Vexil.ini");
    EXPECT_EQ(form.helpFile, g.dir.path() + "/Vexil.hlp");
}

TEST(StartUp, TheIntroBurstIsTheSameAtEveryStart)
{
    GameFixture a, b;
    QImage frameA, frameB;
    a.host.onPresent = [&] { if (frameA.isNull()) frameA = a.form->surface.image().copy(); };
    b.host.onPresent = [&] { if (frameB.isNull()) frameB = b.form->surface.image().copy(); };
    a.form->load();
    b.form->load();
    EXPECT_EQ(frameA, frameB);
}

TEST(Stages, EveryStageCommandLoadsItsCourse)
{
    GameFixture f(Start::Yes);
    for (auto& item : f.form->mnuSStage)
        item.enabled = item.visible = true;
    for (auto& item : f.form->mnuNStage)
        item.enabled = item.visible = true;
    for (const BuiltinCourse& c : builtinCourses()) {
        SCOPED_TRACE(c.stageName);
        const int centredBefore = f.host.centred;
        if (c.series == Series::Old)
            f.form->mnuSStage_Click(c.menuIndex);
        else
            f.form->mnuNStage_Click(c.menuIndex);
        const QString name = QString::fromUtf8(c.stageName);
        EXPECT_EQ(f.form->stageName, name);
        EXPECT_EQ(f.form->caption, "Zorvak v2.0 " + name);
        EXPECT_EQ(f.form->startColor, c.start);
        EXPECT_EQ(f.form->goalColor, c.goal);
        EXPECT_EQ(f.form->pathColor, c.path);
        EXPECT_EQ(f.form->timeLimit, c.timeLimit);
        EXPECT_EQ(f.form->Label3[1].text, numberText(c.timeLimit) + "秒");
        EXPECT_EQ(f.form->Label3[3].text, QString::number(c.timeLimit) + "秒");
        EXPECT_EQ(f.host.centred, centredBefore + 1);
        EXPECT_EQ(f.form->surface.picture().size(), QSize(480, 360));
    }
}

TEST(Stages, ALockedStageDoesNotLoad)
{
    GameFixture f(Start::Yes);
    f.form->mnuNStage_Click(1);
    f.form->mnuSStage_Click(4);
    EXPECT_TRUE(f.form->stageName.isEmpty());
}

TEST(Stages, BestTimeFromTheSettingsFileOrTheLimit)
{
    GameFixture f(Start::Yes);
    f.form->mnuNStage_Click(0);
    EXPECT_EQ(f.form->Label3[3].text, "30秒");
    EXPECT_EQ(f.form->Label3[1].text, " 30秒");
    EXPECT_FLOAT_EQ(f.form->bestTime, 30.0f);
    f.profile.writeString("HighScore", "ステージ1", "1234", f.ini());
    f.form->mnuNStage_Click(0);
    EXPECT_EQ(f.form->Label3[3].text, "12.34秒");
    EXPECT_FLOAT_EQ(f.form->bestTime, 12.34f);
    EXPECT_TRUE(f.form->Label3[2].visible);
    EXPECT_TRUE(f.form->Label1.visible);
    // A stored zero cannot be a real time: the limit stands instead.
    f.profile.writeString("HighScore", "ステージ1", " 0", f.ini());
    f.form->mnuNStage_Click(0);
    EXPECT_FLOAT_EQ(f.form->bestTime, 30.0f);
}

TEST(Stages, LoadingDuringARunEndsItWithoutTheFailureEffect)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.form->timer1Tick();
    const long draws = f.random.draws;
    f.form->mnuNStage_Click(0);
    EXPECT_FALSE(f.form->running);
    EXPECT_FALSE(f.form->Timer1.enabled);
    EXPECT_TRUE(f.form->Label1.text.isEmpty());
    EXPECT_EQ(f.random.draws, draws);
}

TEST(Stages, ASmallPictureReadsTheBackgroundAtItsMissingCorners)
{
    GameFixture f(Start::Yes);
    const TestCourse course;
    f.loadCourse(course, "small");
    // Before the first load the background is black...
    GameFixture g(Start::Yes);
    g.form->stageName = "small";
    g.form->loadCourse(course.image(300, 200));
    EXPECT_EQ(g.form->pathColor, Black);
    EXPECT_EQ(g.form->goalColor, Black);
    EXPECT_EQ(g.form->startColor, Black);
    // ...and the button face after it.
    g.form->loadCourse(course.image(300, 200));
    EXPECT_EQ(g.form->startColor, g.host.face);
    EXPECT_EQ(g.form->pathColor, g.host.face);
}

namespace {
QString writeCourseFile(const QString& folder, const QString& name, const QImage& image)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

struct Snapshot {
    QString stage, caption;
    float best, limit;
    QImage picture;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snap(const Form1& f) { return {f.stageName, f.caption, f.bestTime, f.timeLimit, f.surface.picture()}; }
} // namespace

TEST(CustomCourses, CancelChangesNothing)
{
    GameFixture f(Start::Yes);
    const QString path = writeCourseFile(f.dir.path() + "/c", "course.bmp", TestCourse{}.image());
    const std::function<void(GameFixture&)> setups[] = {
        [](GameFixture&) {},
        [](GameFixture& p) { p.form->mnuNStage_Click(0); },
        [&](GameFixture& p) {
            p.host.chooser = [&](QString& owner, QString& item) { owner = path; item = "C"; };
            p.form->mnuFileOpen_Click();
        },
    };
    for (const auto& setup : setups) {
        GameFixture g(Start::Yes);
        setup(g);
        const Snapshot before = snap(*g.form);
        g.host.chooser = [](QString&, QString& item) { item = "NC"; };
        g.form->mnuFileOpen_Click();
        EXPECT_TRUE(snap(*g.form) == before);
    }
}

TEST(CustomCourses, APathIsTheStageNameAndTheBestTimeKey)
{
    GameFixture f(Start::Yes);
    TestCourse course;
    course.limitStep = 3;
    const QString path = writeCourseFile(f.dir.path() + "/one", "mine.bmp", course.image());
    const QString copy = writeCourseFile(f.dir.path() + "/two", "mine.bmp", course.image());
    f.profile.writeString("HighScore", path, " 987", f.ini());
    QString chosen = path;
    f.host.chooser = [&](QString& owner, QString& item) { owner = chosen; item = "C"; };
    f.form->mnuFileOpen_Click();
    EXPECT_EQ(f.form->stageName, path);
    EXPECT_EQ(f.form->caption, "Zorvak v2.0 " + path);
    EXPECT_EQ(f.form->Label3[3].text, "9.87秒");
    chosen = copy;
    f.form->mnuFileOpen_Click();
    EXPECT_EQ(f.form->Label3[3].text, "15秒");
}

TEST(CustomCourses, ACopyOfAHazardStageNeverAnimates)
{
    GameFixture f(Start::Yes);
    const QImage stage3(builtinCoursePath(23));
    ASSERT_FALSE(stage3.isNull());
    const QString path = writeCourseFile(f.dir.path(), "stage3.bmp", stage3);
    f.host.chooser = [&](QString& owner, QString& item) { owner = path; item = "C"; };
    f.form->mnuFileOpen_Click();
    f.form->surface.takeDirty();
    for (int i = 0; i < 5; ++i)
        f.form->animateHazards();
    EXPECT_TRUE(f.form->surface.dirty().isEmpty());
}

TEST(CustomCourses, AnUnreadableFileLeavesTheGameAsItWas)
{
    GameFixture f(Start::Yes);
    const QString folder = f.dir.path() + "/bad";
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
    const QStringList bad = {
        folder + "/missing.bmp",
        folder + "/folder.bmp",
        write("empty.bmp", QByteArray()),
        write("text.bmp", "this is not a picture"),
        write("png.bmp", png),
        write("truncated.bmp", good.left(30)),
        write("huge.bmp", huge),
    };
    f.form->mnuNStage_Click(0);
    f.form->bestTime = 12.5f;
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        const Snapshot before = snap(*f.form);
        f.host.messages.clear();
        f.host.chooser = [&](QString& owner, QString& item) { owner = path; item = "C"; };
        f.form->mnuFileOpen_Click();
        EXPECT_TRUE(snap(*f.form) == before);
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_TRUE(f.host.messages[0].text.contains(path));
    }
}
