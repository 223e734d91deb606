// Levels and best times when a second copy of the game (a second process on the
// same settings folder) plays too: a stored level is never lowered and a stored
// best never raised, and what the other copy reached is taken over. A settings
// write that fails is told once per session and play goes on.
#include "fakes.h"
#include "file_limit.h"
#include "numbertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A second copy of the game on the same folder, in its own process, that
// clears `stage` once with the levels it read at its own start.
void otherCopyClears(const QString& folder, const QString& stage, double seconds = 0)
{
    const ChildResult child = runInChild([&](int) {
        GameFixture other(Start::No);
        DrivenGame game{other.host};
        game = std::make_unique<Game>(other.host, other.profile, other.clock, other.random, other.sound, folder);
        game->startUp();
        settleBurst(*game, other.host);
        game->loadCourse(stage, game->surface().picture());
        if (seconds > 0) {
            TestCourse c;
            game->loadCourse(game->view().stage, c.image());
            game->move(TestCourse::StartX, TestCourse::MidY);
            game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
            other.clock.advance(3.01);
            game->tick(GameClock::Countdown);
            other.clock.advance(seconds);
            game->move(TestCourse::GoalX, TestCourse::MidY);
            settleBurst(*game, other.host);
        } else {
            game->parts().progression.advance(game->view().stage, game->parts().run.rightButtonRun());
        }
        return 0;
    });
    ASSERT_TRUE(child.exited && child.code == 0);
}

QString stored(GameFixture& f, const char* section, const QString& key)
{
    Profile fresh;
    return fresh.readString(section, key, "<none>", 50, f.ini());
}

int messagesSaying(const FakeHost& host, const QString& text)
{
    int n = 0;
    for (const auto& m : host.messages)
        n += m.text.contains(text);
    return n;
}

} // namespace

TEST(SharedRecords, AStoredLevelIsNeverLoweredAndAHigherOneIsTakenOver)
{
    struct Case {
        const char* what;
        bool oldSeries;
        int mine;     // this copy's level, read at its start
        int theirs;   // what the other copy reaches meanwhile (by clearing in order)
        const char* stage;
        bool first;   // this clear counts as a first clear
        int level;    // the level afterwards, in memory and in the file
    };
    const Case cases[] = {
        {"the other copy went two stages further", true, 1, 3, "旧ステージ2", false, 3},
        {"the other copy reached the same stage", true, 1, 1, "旧ステージ2", true, 2},
        {"the other copy cleared this very stage first", false, 2, 3, "ステージ3", false, 3},
        {"the other copy opened the final stage", false, 4, 5, "ステージ5", false, 5},
        {"the other copy is behind", false, 3, 1, "ステージ4", true, 4},
    };
    const char* oldNames[] = {"旧ステージ1", "旧ステージ2", "旧ステージ3", "旧ステージ4"};
    const char* newNames[] = {"ステージ1", "ステージ2", "ステージ3", "ステージ4", "ステージ5"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture f(Start::No);
        const QString key = c.oldSeries ? "Cleared" : "NSCleared";
        if (c.mine > 0) {
            ASSERT_TRUE(f.profile.writeString("Settei", key, Records::progressCode(c.oldSeries ? Series::Old : Series::New, c.mine), f.ini()));
        }
        f.game->startUp();
        f.settle();
        ASSERT_EQ(c.oldSeries ? f.game->parts().records.level(Series::Old) : f.game->parts().records.level(Series::New), c.mine);
        for (int level = c.mine; level < c.theirs; ++level)
            otherCopyClears(f.dir.path(), QString::fromUtf8(c.oldSeries ? oldNames[level] : newNames[level]));
        if (c.theirs < c.mine) { // the other copy started from an older file
            ASSERT_TRUE(f.profile.writeString("Settei", key, Records::progressCode(c.oldSeries ? Series::Old : Series::New, c.theirs), f.ini()));
        }

        f.host.messages.clear();
        f.game->loadCourse(QString::fromUtf8(c.stage), f.game->surface().picture());
        f.game->parts().progression.advance(f.game->view().stage, f.game->parts().run.rightButtonRun());

        const QString unlock = QStringLiteral("進めるようになりました");
        const QString finalOpen = QStringLiteral("ステージ５までをクリアしました");
        EXPECT_EQ(messagesSaying(f.host, unlock) + messagesSaying(f.host, finalOpen) > 0, c.first);
        EXPECT_EQ(c.oldSeries ? f.game->parts().records.level(Series::Old) : f.game->parts().records.level(Series::New), c.level);
        EXPECT_EQ(stored(f, "Settei", key), Records::progressCode(c.oldSeries ? Series::Old : Series::New, c.level));
        const CommandState* items = c.oldSeries ? f.game->view().commands.oldStages : f.game->view().commands.newStages;
        for (int i = 0; i <= std::min(c.level, c.oldSeries ? 3 : 4); ++i)
            EXPECT_TRUE(items[i].enabled) << "menu item " << i;
        EXPECT_EQ(c.oldSeries ? f.game->view().commands.oldStages[4].visible : f.game->view().commands.newStages[5].visible,
                  c.level == (c.oldSeries ? 4 : 5));
    }
}

TEST(SharedRecords, AStoredBestIsNeverRaisedAndABetterOneIsTakenOver)
{
    struct Case {
        const char* what;
        double theirs;       // the other copy's clear, before ours; 0: none
        double theirsDuring; // stored by the other copy while our "new best" box is open; 0: none
        double mine;
        bool newBest;        // "ベストタイムを更新しました" shown
        const char* label;   // side panel afterwards
        const char* file;    // stored best afterwards, in hundredths
    };
    const Case cases[] = {
        {"no other copy", 0, 0, 9.5, true, " 9.5秒", "950"},
        {"the other copy stored a better time before", 8.0, 0, 9.5, false, "8秒", "800"},
        {"the other copy stored a worse time before", 12.0, 0, 9.5, true, " 9.5秒", "950"},
        {"the other copy stored the same time", 9.5, 0, 9.5, false, "9.5秒", "950"},
        {"the other copy stored a better time while the box was open", 0, 6.0, 9.5, true, "6秒", "600"},
        {"the other copy stored a worse time while the box was open", 0, 11.0, 9.5, true, " 9.5秒", "950"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture f(Start::Yes);
        const QString course = f.dir.filePath("course.bmp");
        f.loadCourse(TestCourse{}, course);
        ASSERT_EQ(f.game->view().bestTime, 3000);
        if (c.theirs > 0)
            otherCopyClears(f.dir.path(), course, c.theirs);
        if (c.theirsDuring > 0)
            f.host.onMessage = [&](const QString& text) {
                if (text == QStringLiteral("ベストタイムを更新しました"))
                    otherCopyClears(f.dir.path(), course, c.theirsDuring);
            };
        f.armAndGo();
        f.clock.advance(c.mine);
        f.game->move(TestCourse::GoalX, TestCourse::MidY);
        f.settle();
        ASSERT_FALSE(f.game->parts().run.armed());
        EXPECT_EQ(messagesSaying(f.host, QStringLiteral("ベストタイムを更新しました")), c.newBest ? 1 : 0);
        EXPECT_EQ(f.game->view().bestTimeText, QString::fromUtf8(c.label));
        EXPECT_EQ(stored(f, "HighScore", course), c.file);
        EXPECT_EQ(f.game->view().bestTime, QString::fromUtf8(c.file).toInt());
    }
}

// The settings folder fills up after start-up: every later write fails. The
// player is told once, with the reason, and every choice and record still
// takes effect for the session; the file stays as it was.
TEST(SharedRecords, ASettingsWriteThatFailsIsToldOnceAndPlayGoesOn)
{
    GameFixture f(Start::Yes);
    const QByteArray before = bytesOf(f.ini());
    ASSERT_GT(before.size(), 0);
    const ChildResult child = runWithFileLimit(rlim_t(before.size() - 1), [&](int fd) {
        f.game->choose(Choice::Sound, 0);
        f.game->choose(Choice::CircleCount, 0);
        f.game->choose(Choice::CountSpeed, 0);
        f.game->loadCourse("ステージ1", f.game->surface().picture());
        f.loadCourse(TestCourse{}, "ステージ1");
        f.armAndGo();
        f.clock.advance(4.0);
        f.game->move(TestCourse::GoalX, TestCourse::MidY);
        f.settle();
        f.game->toggle(Toggle::HiddenMode);
        QByteArray said;
        for (const auto& m : f.host.messages)
            said += m.text.toUtf8() + '\x1e';
        said += QByteArray::number(f.game->parts().records.settings().waveSounds) + ' ' + QByteArray::number(f.game->parts().records.settings().failureCircles()) + ' '
                + QByteArray::number(f.game->parts().records.settings().countdownStep()) + ' ' + QByteArray::number(f.game->view().bestTime) + ' '
                + QByteArray::number(f.game->parts().records.level(Series::New));
        report(fd, said);
        const bool kept = !f.game->parts().records.settings().waveSounds && f.game->parts().records.settings().failureCircles() == 200 && f.game->parts().records.settings().countdownStep() == 18
                          && f.game->view().bestTime == f.game->view().clearTime && f.game->parts().records.level(Series::New) == 1 && f.game->view().commands.newStages[1].enabled;
        return kept ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0) << "a choice or record did not take effect in memory: " << child.said.toStdString();
    const QStringList said = QString::fromUtf8(child.said).split(QChar(0x1e), Qt::SkipEmptyParts);
    const QStringList told = said.filter(QStringLiteral("設定ファイル「"));
    ASSERT_EQ(told.size(), 1) << said.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("ディスクがいっぱい"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(f.ini()))) << told[0].toStdString();
    EXPECT_EQ(said.indexOf(told[0]), 0) << "told at the first failed write, the sound choice";
    EXPECT_EQ(bytesOf(f.ini()), before);
    // No temporary copy is left; the run log (which fits under the limit) holds the clear.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Runs.csv", "Vexil.ini"}));
}

// A game killed while writing leaves a full temporary copy beside the file; the
// next start removes the ones older than a minute (a younger one may be another
// copy's write in progress) and nothing else: a copy a person made stays,
// whatever its name, and so does a whole copy named as earlier versions named
// theirs, which cannot be told from one.
TEST(SharedRecords, StartUpRemovesTemporaryCopiesOlderThanAMinute)
{
    GameFixture f(Start::No);
    const struct {
        const char* name;
        int age;
        bool stays;
    } files[] = {
        {"Vexil.ini", 3600, true},
        {".Vexil.ini.zorvak-k3Jd9Q", 3600, false},
        {".Vexil.ini.zorvak-Zz81xA", 120, false},
        {".Vexil.ini.zorvak-p0Q7wE", 5, true},
        {".Runs.csv.zorvak-Qq01aZ", 3600, false},
        {"Vexil.ini.backup", 3600, true},
        {"Vexil.ini.bak001", 3600, true},
        {"Vexil.ini.k3Jd9Q", 3600, true},
    };
    const time_t now = ::time(nullptr);
    for (const auto& file : files) {
        const QString path = f.dir.filePath(file.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Settei]\r\nSound=0\r\n");
        out.close();
        const utimbuf times{now - file.age, now - file.age};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    f.game->startUp();
    f.settle();
    for (const auto& file : files)
        EXPECT_EQ(QFileInfo::exists(f.dir.filePath(file.name)), file.stays) << file.name;
    EXPECT_FALSE(f.game->parts().records.settings().waveSounds); // the settings file itself was read
}

// A settings file the game cannot use: told once at start-up with its reason,
// play goes on from the defaults in memory, and the file is never read whole,
// rewritten or copied (a later write is refused without another message). Tests
// run as root in CI, where mode 000 does not keep a file from being read: the
// unreadable cases that hold for every user are a folder and a FIFO at the
// file's name; mode 000 joins them when it binds.
TEST(SharedRecords, ASettingsFileThatCannotBeUsedIsToldOnceAtStartUp)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& ini)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a 2 GB sparse file",
         [](const QString& ini) {
             QFile f(ini);
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(2) << 30);
         },
         "大きすぎます"},
        {"a folder", [](const QString& ini) { return QDir().mkdir(ini); }, "普通のファイルではなく"},
        {"a FIFO", [](const QString& ini) { return ::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0; },
         "普通のファイルではなく"},
        {"mode 000",
         [](const QString& ini) {
             QFile f(ini);
             return f.open(QIODevice::WriteOnly) && f.write("[Settei]\r\nSound=0\r\n") > 0
                    && ::chmod(QFile::encodeName(ini).constData(), 0) == 0;
         },
         "読むことができません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFixture f(Start::No);
        ASSERT_TRUE(c.make(f.ini()));
        if (QString(c.what) == "mode 000" && ::access(QFile::encodeName(f.ini()).constData(), R_OK) == 0)
            continue; // root reads it all the same
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(f.ini()).constData(), &before), 0);
        const TimedChildResult child = runInChildWithin(std::chrono::seconds(20), [&](int fd) {
            f.game->startUp();
            f.settle();
            f.game->choose(Choice::Sound, 0);
            f.game->choose(Choice::CircleCount, 0);
            QByteArray said;
            for (const auto& m : f.host.messages)
                said += m.text.toUtf8() + '\x1e';
            report(fd, said);
            return f.game->parts().records.settings().failureCircles() == 200 ? 0 : 1;
        });
        ASSERT_FALSE(child.timedOut) << "the start-up waited on the settings file";
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.code, 0) << "a choice did not take effect in memory";
        const QStringList said = QString::fromUtf8(child.said).split(QChar(0x1e), Qt::SkipEmptyParts);
        ASSERT_EQ(said.size(), 1) << said.join(" | ").toStdString();
        EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(f.ini())));
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.reason))) << said[0].toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(f.ini()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_blocks, before.st_blocks) << "the sparse file was filled in";
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"Vexil.ini"})
            << "something was written beside it";
    }
}

// A settings file a few bytes under the size the game reads: a clear whose best
// time would take it past is not written (the player is told once, the file
// stays as it was), the unlock that fits is, and the next start reads the file
// with the progress in it.
TEST(SharedRecords, AClearThatWouldTakeTheSettingsFilePastWhatIsReadKeepsTheFileReadable)
{
    GameFixture f(Start::No);
    constexpr qsizetype Room = 10;
    QByteArray original = "[Settei]\r\nNSCleared=3A9F1C\r\nCursor=0\r\nSound=0\r\nCircle=2\r\nCountSpeed=2\r\n[HighScore]\r\n";
    original.reserve(Profile::MaxFileBytes);
    const QByteArray filler = ';' + QByteArray(1000, 'x') + "\r\n";
    while (original.size() + filler.size() < Profile::MaxFileBytes - Room)
        original += filler;
    original += ';' + QByteArray(Profile::MaxFileBytes - Room - original.size() - 3, 'y') + "\r\n";
    {
        QFile out(f.ini());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(original), original.size());
    }
    f.game->startUp();
    f.settle();
    f.host.messages.clear();
    ASSERT_EQ(f.game->parts().records.level(Series::New), 1);

    f.loadCourse(TestCourse{}, QStringLiteral("ステージ2"));
    f.armAndGo();
    f.clock.advance(4.0);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
    f.profile.finishWrites();
    f.settle();
    EXPECT_EQ(messagesSaying(f.host, QStringLiteral("ベストタイムを更新しました")), 1);
    QStringList told;
    for (const auto& m : f.host.messages)
        if (m.text.contains(QStringLiteral("設定ファイル「")))
            told << m.text;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("64 MB"))) << told[0].toStdString();
    EXPECT_LE(QFileInfo(f.ini()).size(), Profile::MaxFileBytes);
    EXPECT_FALSE(QDir(f.dir.filePath(QStringLiteral("Replays"))).exists() &&
                 !QDir(f.dir.filePath(QStringLiteral("Replays"))).isEmpty())
        << "a best run kept for a best time that was not";

    GameFixture next(Start::No);
    QFile::remove(next.ini());
    ASSERT_TRUE(QFile::copy(f.ini(), next.ini()));
    next.game->startUp();
    next.settle();
    EXPECT_EQ(next.game->parts().records.level(Series::New), 2) << "the unlock was lost";
    for (const auto& m : next.host.messages)
        EXPECT_FALSE(m.text.contains(QStringLiteral("設定ファイル"))) << m.text.toStdString();
}
