// Runs.csv and what is read from it: why each run ended, the line written for
// it, appends that never leave half a line (a full disk, a damaged last line,
// two copies at once), the failure mark, and damaged or hostile logs read
// without a crash, their bad lines skipped and counted.
#include "fakes.h"
#include "file_bytes.h"
#include "file_limit.h"
#include "atomic_write.h"
#include "run_log.h"
#include "run_statistics.h"
#include "stage_charts.h"
#include "statistics_window.h"
#include "window.h"
#include "window_fixture.h"

#include <QChart>
#include <QGraphicsSimpleTextItem>
#include <QTemporaryDir>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QValueAxis>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QLockFile>
#include <QScatterSeries>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

namespace {

// The lines of the log after its header, split on line breaks.
QList<QByteArray> runLines(const QString& path)
{
    QList<QByteArray> lines = bytesOf(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty() && lines.first() + '\n' == RunLog::Header)
        lines.removeFirst();
    return lines;
}

RunRecord record(const QString& stage, RunOutcome outcome = RunOutcome::Wall, std::optional<int> hundredths = 123)
{
    return {QDateTime(QDate(2025, 3, 1), QTime(21, 4, 17)), stage, outcome, hundredths, 211, 140};
}

struct StartedGame : GameFixture {
    StartedGame() : GameFixture(Start::Yes) { loadCourse(TestCourse()); }
    QString log() const { return dir.filePath(RunLog::FileName); }
};

} // namespace

// ---- why a run ended, as the log keeps it ------------------------------------------------

TEST(RunLogOutcomes, EveryEndOfARunIsWrittenWithItsReasonTimeAndPixel)
{
    struct Case {
        const char* name;
        std::function<void(StartedGame&)> play;
        QByteArray line; // after the time: stage,outcome,seconds,x,y
    };
    const Case cases[] = {
        {"a wall", [](StartedGame& f) {
             f.armAndGo();
             f.clock.advance(1.5);
             f.game->move(TestCourse::StartX, TestCourse::WallY);
         }, "テストコース,wall,1.50,30,159"},
        {"a hazard drawn over the path", [](StartedGame& f) {
             f.armAndGo();
             f.game->surface().fillBox(150, 160, 160, 200, TestCourse().wall);
             f.clock.advance(2.0);
             f.game->move(TestCourse::PathX, TestCourse::MidY);
         }, "テストコース,hazard,2.00,150,180"},
        {"a hazard moved onto the pointer standing still", [](StartedGame& f) {
             f.armAndGo();
             f.game->move(100, TestCourse::MidY);
             f.game->surface().fillBox(95, 175, 105, 185, rgb(1, 2, 3));
             f.clock.advance(0.05);
             f.game->tick(GameClock::Run);
         }, "テストコース,hazard,0.05,100,180"},
        {"let go off the goal", [](StartedGame& f) {
             f.armAndGo();
             f.game->move(TestCourse::PathX, TestCourse::MidY);
             f.clock.advance(3.25);
             f.game->release(MouseButton::Left, TestCourse::PathX, TestCourse::MidY);
         }, "テストコース,release,3.25,200,180"},
        {"let go behind a dialog", [](StartedGame& f) {
             f.armAndGo();
             f.game->move(TestCourse::PathX, TestCourse::MidY);
             f.game->checkButtons(HeldButtons{});
         }, "テストコース,release,0.00,200,180"},
        {"the time ran out", [](StartedGame& f) {
             f.armAndGo();
             f.clock.advance(30.25);
             f.game->tick(GameClock::Run);
         }, "テストコース,timeout,30.25,30,180"},
        {"onto the path before \"Go!\"", [](StartedGame& f) {
             f.game->move(TestCourse::StartX, TestCourse::MidY);
             f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
             f.game->move(TestCourse::PathX, TestCourse::MidY);
         }, "テストコース,wall,,60,180"},
        {"the goal", [](StartedGame& f) {
             f.armAndGo();
             f.clock.advance(4.56);
             f.game->move(TestCourse::GoalX, TestCourse::MidY);
         }, "テストコース,clear,4.56,400,180"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedGame f;
        const int before = f.game->view().runsLogged;
        c.play(f);
        const QList<QByteArray> lines = runLines(f.log());
        ASSERT_EQ(lines.size(), 1);
        const QRegularExpression when(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,"));
        EXPECT_TRUE(when.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].constData();
        EXPECT_EQ(lines[0].mid(20), c.line);
        EXPECT_EQ(f.game->view().runsLogged, before + 1);
        EXPECT_EQ(bytesOf(f.log()).left(RunLog::Header.size()), RunLog::Header);
    }
}

TEST(RunLogOutcomes, TheClearsTimeIsTheBestTimeStored)
{
    StartedGame f;
    f.armAndGo();
    f.clock.advance(7.004);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
    const QList<QByteArray> fields = runLines(f.log()).value(0).split(',');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[3], "7.00");
    EXPECT_EQ(f.game->parts().records.storedBest(QStringLiteral("テストコース")), 700);
}

TEST(RunLogOutcomes, AReplayIsNoRunAndWritesNothing)
{
    GameFixture f(Start::Yes);
    const QString course = f.dir.filePath(QStringLiteral("course.bmp"));
    ASSERT_TRUE(TestCourse{}.image().save(course, "BMP"));
    f.loadCourse(TestCourse{}, course);
    // The countdown looked at as the window does, so the kept run verifies
    // and can be replayed.
    f.game->move(TestCourse::StartX, TestCourse::MidY);
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    for (int i = 0; i < 400 && f.game->parts().run.countingDown(); ++i) {
        f.clock.advance(0.01);
        f.game->tick(GameClock::Countdown);
    }
    f.clock.advance(2);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
    const QByteArray logged = bytesOf(f.dir.filePath(RunLog::FileName));
    ASSERT_EQ(runLines(f.dir.filePath(RunLog::FileName)).size(), 1);
    // The replay's own end, here a failure (its end set in memory): no reason,
    // no line, no mark.
    f.game->replay(false);
    ASSERT_TRUE(f.game->parts().player.replaying());
    f.game->parts().store.best()->track.end = RunEnd::Failure;
    f.clock.advance(10);
    f.game->tick(GameClock::ReplayFrame);
    ASSERT_FALSE(f.game->parts().player.replaying());
    f.settle();
    EXPECT_EQ(bytesOf(f.dir.filePath(RunLog::FileName)), logged);
    EXPECT_FALSE(f.game->view().failureMark);
}

// ---- the failure mark ------------------------------------------------------------------------

TEST(FailureMark, ShowsWhereAndWhyAfterTheBurstUntilTheNextPress)
{
    StartedGame f;
    f.armAndGo();
    f.game->move(TestCourse::StartX, TestCourse::WallY);
    EXPECT_FALSE(f.game->view().failureMark) << "not while the burst is drawn";
    f.settle();
    const auto mark = f.game->view().failureMark;
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->why, RunOutcome::Wall);
    EXPECT_EQ(Surface::pix(mark->x), 30);
    EXPECT_EQ(Surface::pix(mark->y), 159);
    EXPECT_EQ(outcomeWord(mark->why), QStringLiteral("壁"));
    // The surface the run reads is untouched by the mark.
    EXPECT_EQ(f.game->surface().image(), [&] {
        Surface s(GameAreaWidth, GameAreaHeight, Black);
        s.setPicture(TestCourse().image());
        s.setBackground(f.host.face);
        return s.image();
    }());
    f.game->press(MouseButton::Left, 300, 300); // a press anywhere, even off the start
    EXPECT_FALSE(f.game->view().failureMark);
}

TEST(FailureMark, TheMenuItemSwitchesItAndTheChoiceIsKept)
{
    StartedGame f;
    EXPECT_TRUE(f.game->view().commands.showFailure.checked);
    f.armAndGo();
    f.clock.advance(31);
    f.game->tick(GameClock::Run);
    f.settle();
    ASSERT_TRUE(f.game->view().failureMark);
    EXPECT_EQ(f.game->view().failureMark->why, RunOutcome::Timeout);

    f.game->toggle(Toggle::FailureMark);
    EXPECT_FALSE(f.game->view().commands.showFailure.checked);
    EXPECT_FALSE(f.game->view().failureMark);
    EXPECT_EQ(f.profile.readString(QStringLiteral("Replay"), QStringLiteral("ShowFailure"), QString(), 50, f.ini()),
              QStringLiteral("0"));
    f.game->toggle(Toggle::FailureMark); // back on: the last failure is shown again
    EXPECT_TRUE(f.game->view().failureMark);
    f.game->toggle(Toggle::FailureMark);

    Game again(f.host, f.profile, f.clock, f.random, f.sound, f.dir.path());
    again.startUp();
    settleBurst(again, f.host);
    EXPECT_FALSE(again.view().commands.showFailure.checked);
}

TEST(Statistics, TheMenuItemOpensTheWindow)
{
    StartedGame f;
    f.game->show(Dialog::Statistics);
    EXPECT_EQ(f.host.statisticsShown, 1);
}

// ---- the line and its quoting ------------------------------------------------------------------

TEST(RunLogLine, AnyStageKeyReadsBackAsItWasWritten)
{
    const QString keys[] = {
        QStringLiteral("ステージ1"),
        QStringLiteral("/home/a/course, with comma.bmp"),
        QStringLiteral("/home/a/\"quoted\" course.bmp"),
        QStringLiteral("/home/a/two\nlines\r\n.bmp"),
        QStringLiteral(" blank at both ends "),
        QStringLiteral("\"\""),
    };
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    for (const QString& key : keys)
        ASSERT_EQ(RunLog::appendLine(log, RunLog::line(record(key))), QString());
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.skippedLines(), 0);
    ASSERT_EQ(stats.stages().size(), int(std::size(keys)));
    for (int i = 0; i < stats.stages().size(); ++i) {
        EXPECT_EQ(stats.stages()[i], keys[i]);
        ASSERT_TRUE(stats.stage(keys[i]));
        EXPECT_EQ(stats.stage(keys[i])->outcomes[std::size_t(RunOutcome::Wall)], 1);
    }
    EXPECT_EQ(RunLog::line(record(QStringLiteral("a\"b,c"), RunOutcome::Clear, 5)),
              "2025-03-01T21:04:17,\"a\"\"b,c\",clear,0.05,211,140\n");
    EXPECT_EQ(RunLog::line(record(QStringLiteral("s"), RunOutcome::Release, std::nullopt)),
              "2025-03-01T21:04:17,s,release,,211,140\n");
}

// ---- appending ----------------------------------------------------------------------------------

TEST(RunLogAppend, ADamagedLastLineIsLeftAloneAndTheNextLineStartsOnItsOwn)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    const QByteArray damaged = RunLog::Header + RunLog::line(record(QStringLiteral("a"))) + "2025-03-01T21:0";
    putBytes(log, damaged);
    const QByteArray line = RunLog::line(record(QStringLiteral("b")));
    ASSERT_EQ(RunLog::appendLine(log, line), QString());
    EXPECT_EQ(bytesOf(log), damaged + '\n' + line);
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.runs(), 2);
    EXPECT_EQ(stats.skippedLines(), 1);
}

TEST(RunLogAppend, UnderAFileSizeLimitAFailedAppendLeavesTheEarlierLinesByteForByte)
{
    // Room for nothing, a few bytes, all but one byte of the line.
    const QByteArray line = RunLog::line(record(QStringLiteral("/a/long/enough/path/of/a/course.bmp")));
    for (const qsizetype room : {qsizetype(0), qsizetype(7), line.size() - 1}) {
        SCOPED_TRACE(room);
        QTemporaryDir dir;
        const QString log = dir.filePath(RunLog::FileName);
        const QByteArray before = RunLog::Header + RunLog::line(record(QStringLiteral("a")));
        putBytes(log, before);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = forkAlone();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The game's own start: SIGXFSZ ignored as main() does, then the limit.
            ::close(fds[0]);
            ignoreFileSizeSignal();
            const rlim_t limit = rlim_t(before.size() + room);
            const rlimit lim{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                ::_exit(120);
            RunLog runLog([&](const QString& text) { report(fds[1], text.toUtf8()); });
            runLog.setFile(log);
            const bool first = runLog.append(record(QStringLiteral("/a/long/enough/path/of/a/course.bmp")));
            const bool second = runLog.append(record(QStringLiteral("/a/long/enough/path/of/a/course.bmp")));
            ::_exit(first || second ? 1 : 0);
        }
        ::close(fds[1]);
        QByteArray said;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            said.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the append must fail, not end the program";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "an append past the limit reported success";
        EXPECT_EQ(bytesOf(log), before);
        EXPECT_EQ(said.count("成績の記録"), 1) << "told once: " << said.constData();
    }
}

TEST(RunLogAppend, TwoCopiesAppendingAtOnceNeverMixTheirLines)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    constexpr int Lines = 400;
    const auto writer = [&](const QString& stage) {
        return [&log, stage](int) {
            for (int i = 0; i < Lines; ++i)
                if (!RunLog::appendLine(log, RunLog::line(record(stage))).isEmpty())
                    return 1;
            return 0;
        };
    };
    // Both begin before the file exists: its header is made once.
    const pid_t other = forkAlone();
    ASSERT_GE(other, 0);
    if (other == 0)
        ::_exit(writer(QStringLiteral("/courses/second, copy.bmp"))(0));
    const ChildResult mine = runInChild(writer(QStringLiteral("ステージ1")));
    int status = 0;
    ::waitpid(other, &status, 0);
    ASSERT_TRUE(mine.exited && mine.code == 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray all = bytesOf(log);
    EXPECT_TRUE(all.startsWith(RunLog::Header));
    EXPECT_EQ(all.count("when,stage"), 1);
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.runs(), 2 * Lines);
    EXPECT_EQ(stats.skippedLines(), 0);
}

// Several writers at once: two copies of the game, and another program that
// takes the lock the settings file uses (as any program sharing the folder is
// asked to) and writes each of its lines in two parts. No line is broken, none
// is blank: the look at the last line is never made while another writer that
// holds the lock is half-way.
TEST(RunLogAppend, TwoCopiesAndAnotherProgramHoldingTheLockNeverLeaveABlankOrBrokenLine)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName), lock = dir.filePath(QStringLiteral("Vexil.ini.lock"));
    ASSERT_EQ(RunLog::appendLine(log, RunLog::line(record(QStringLiteral("first"))), lock), QString());
    constexpr int Lines = 100;
    const auto copy = [&](const QString& stage) {
        return [&log, &lock, stage] {
            for (int i = 0; i < Lines; ++i) {
                if (!RunLog::appendLine(log, RunLog::line(record(stage)), lock).isEmpty())
                    return 1;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return 0;
        };
    };
    const auto other = [&] {
        const QByteArray line = RunLog::line(record(QStringLiteral("/from/another/program.bmp")));
        const int fd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return 1;
        for (int i = 0; i < Lines; ++i) {
            QLockFile held(lock);
            if (!held.lock())
                return 2;
            // The line, and a moment later its line break.
            if (::write(fd, line.constData(), size_t(line.size() - 1)) != line.size() - 1)
                return 3;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (::write(fd, "\n", 1) != 1)
                return 3;
            held.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::close(fd);
        return 0;
    };
    // All three start together, once each is there.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (const std::function<int()>& body :
         {std::function<int()>(copy(QStringLiteral("ステージ1"))), std::function<int()>(copy(QStringLiteral("/b, c.bmp"))),
          std::function<int()>(other)}) {
        const pid_t pid = forkAlone();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            char go = 0;
            ::_exit(::read(start[0], &go, 1) == 1 ? body() : 4);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "...", 3), 3);
    ::close(start[1]);
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " failed";
    }
    const QByteArray all = bytesOf(log);
    EXPECT_FALSE(all.contains("\n\n")) << "a blank line";
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.skippedLines(), 0) << "a broken line";
    EXPECT_EQ(stats.runs(), 1 + 3 * Lines);
    EXPECT_FALSE(QFile::exists(lock)) << "the lock was left";
}

// Runs.csv is a regular file or nothing. A FIFO (whether anybody reads it or
// not), a folder, a device or a symbolic link at its name is never written to
// nor waited on: the append fails at once and says why, once; reading it for the
// statistics fails at once with the reason; the file a link names is untouched.
TEST(RunLogAppend, ALogThatIsNoRegularFileIsRefusedAtOnceAndToldOnce)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& log, const QString& dir)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO nobody reads", [](const QString& log, const QString&) {
             return ::mkfifo(QFile::encodeName(log).constData(), 0644) == 0;
         }, "普通のファイル"},
        {"a folder", [](const QString& log, const QString&) { return QDir().mkdir(log); }, "普通のファイル"},
        {"a device", [](const QString& log, const QString&) {
             return ::mknod(QFile::encodeName(log).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         }, "普通のファイル"},
        {"a link to another file", [](const QString& log, const QString& dir) {
             putBytes(dir + QStringLiteral("/other.csv"), "someone else's\n");
             return QFile::link(dir + QStringLiteral("/other.csv"), log);
         }, "シンボリックリンク"},
        {"a link to nowhere", [](const QString& log, const QString& dir) {
             return QFile::link(dir + QStringLiteral("/nowhere.csv"), log);
         }, "シンボリックリンク"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString log = dir.filePath(RunLog::FileName);
        if (!c.make(log, dir.path())) {
            EXPECT_EQ(std::string(c.what), "a device") << "could not make the fixture";
            continue; // only the superuser makes a device
        }
        const TimedChildResult child = runInChildWithin(std::chrono::seconds(10), [&](int fd) {
            int told = 0;
            RunLog runLog([&](const QString& text) {
                ++told;
                report(fd, text.toUtf8() + '\x1e');
            });
            runLog.setFile(log, dir.filePath(QStringLiteral("Vexil.ini.lock")));
            const bool first = runLog.append(record(QStringLiteral("a")));
            const bool second = runLog.append(record(QStringLiteral("a")));
            RunStatistics stats;
            QString why;
            const bool read = stats.refresh(log, &why);
            report(fd, "read:" + why.toUtf8());
            return (first || second ? 1 : 0) | (told == 1 ? 0 : 2) | (read || why.isEmpty() ? 4 : 0);
        });
        ASSERT_FALSE(child.timedOut) << "an open or a read waited on it for good";
        ASSERT_TRUE(child.exited);
        const QString said = QString::fromUtf8(child.said);
        EXPECT_EQ(child.code & 1, 0) << "an append was reported as done: " << said.toStdString();
        EXPECT_EQ(child.code & 2, 0) << "not told exactly once: " << said.toStdString();
        EXPECT_EQ(child.code & 4, 0) << "read without a reason: " << said.toStdString();
        EXPECT_EQ(said.count(QString::fromUtf8(c.reason)), 2) << said.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere.csv"))));
        if (QFile::exists(dir.filePath(QStringLiteral("other.csv")))) {
            EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("other.csv"))), "someone else's\n");
        }
    }
}

// A FIFO another program holds open takes a write without blocking and
// without error, and drops it when that program lets go: such a log is refused
// all the same, so no run is reported written that was lost.
TEST(RunLogAppend, AFifoSomebodyHoldsOpenIsRefusedToo)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0644), 0);
    const int reader = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    QStringList told;
    RunLog runLog([&](const QString& text) { told << text; });
    runLog.setFile(log);
    EXPECT_FALSE(runLog.append(record(QStringLiteral("a"))));
    char buf[256];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "a line went into the FIFO";
    ::close(reader);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("普通のファイル"))) << told[0].toStdString();
}

// A new log is made as the settings file is: with what the user's umask leaves of
// rw-rw-rw-, so a shared or a private setup treats both alike.
TEST(RunLogAppend, ANewLogGetsTheSettingsFilesModeUnderTheUsersUmask)
{
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    };
    for (const mode_t umask : {mode_t(022), mode_t(002), mode_t(027), mode_t(077)}) {
        SCOPED_TRACE(QString::number(umask, 8).toStdString());
        QTemporaryDir dir;
        const QString log = dir.filePath(RunLog::FileName), settings = dir.filePath(QStringLiteral("Vexil.ini"));
        const mode_t before = ::umask(umask);
        const QString appended = RunLog::appendLine(log, RunLog::line(record(QStringLiteral("a"))));
        const bool written = writeWhole(settings, "[Settei]\n");
        ::umask(before);
        ASSERT_EQ(appended, QString());
        ASSERT_TRUE(written);
        EXPECT_EQ(modeOf(log), 0666 & ~umask);
        EXPECT_EQ(modeOf(log), modeOf(settings));
    }
}

TEST(RunLogAppend, AWriteThatFailsIsToldOncePerSession)
{
    QTemporaryDir dir;
    QStringList told;
    RunLog runLog([&](const QString& text) { told << text; });
    runLog.setFile(dir.filePath(QStringLiteral("no such folder/Runs.csv")));
    EXPECT_FALSE(runLog.append(record(QStringLiteral("a"))));
    EXPECT_FALSE(runLog.append(record(QStringLiteral("a"))));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("no such folder"))) << told[0].toStdString();
}

// Every pixel the game writes reads back: the log keeps where a run ended as a
// 16-bit value (a pointer far outside the window is held at its edge).
TEST(RunStatisticsReading, EveryPixelTheGameWritesReadsBack)
{
    const int values[] = {-32768, -32767, -1, 0, 479, 32767};
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    for (const int x : values)
        for (const int y : values) {
            RunRecord r = record(QStringLiteral("s"), RunOutcome::Wall);
            r.x = x;
            r.y = y;
            ASSERT_EQ(RunLog::appendLine(log, RunLog::line(r)), QString());
        }
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.skippedLines(), 0);
    const std::optional<StageStatistics> s = stats.stage(QStringLiteral("s"));
    ASSERT_TRUE(s);
    const auto& failures = s->failures;
    ASSERT_EQ(failures.size(), std::size(values) * std::size(values));
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i].x, values[i / std::size(values)]);
        EXPECT_EQ(failures[i].y, values[i % std::size(values)]);
    }
    // One past either end is no pixel of the log.
    putBytes(log, RunLog::Header + "2025-03-01T21:04:17,s,wall,1.00,-32769,0\n2025-03-01T21:04:17,s,wall,1.00,0,32768\n");
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.runs(), 0);
    EXPECT_EQ(stats.skippedLines(), 2);
}

// A log of many different stages (the shape of a player who tries every
// course of a large collection once): each stage keeps its own figures and is
// found by its key, in the order the log first names them, whatever their
// number; a run added later reaches the stage's figures and changes its version.
TEST(RunStatisticsReading, ManyDifferentStagesEachKeepTheirOwnFigures)
{
    constexpr int Stages = 20000;
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    QByteArray all = RunLog::Header;
    const auto key = [](int i) { return QStringLiteral("/c/%1.bmp").arg(i, 25, 10, QLatin1Char('0')); }; // 32 bytes
    for (int i = 0; i < Stages; ++i) {
        RunRecord r = record(key(i), i % 3 == 0 ? RunOutcome::Clear : RunOutcome::Hazard, 100 + i);
        r.x = i % 480;
        all += RunLog::line(r);
    }
    putBytes(log, all);
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.skippedLines(), 0);
    ASSERT_EQ(stats.stageCount(), Stages);
    for (int i = 0; i < Stages; i += 97) {
        SCOPED_TRACE(i);
        ASSERT_EQ(stats.stageName(i), key(i));
        ASSERT_EQ(stats.indexOf(key(i)), i);
        const StageStatistics s = stats.stageAt(i);
        EXPECT_EQ(s.tries, 1);
        EXPECT_EQ(s.clears, i % 3 == 0 ? 1 : 0);
        EXPECT_EQ(s.clearTimes, i % 3 == 0 ? std::vector<int>{100 + i} : std::vector<int>{});
        ASSERT_EQ(s.failures.size(), i % 3 == 0 ? 0u : 1u);
        if (i % 3 != 0) {
            EXPECT_EQ(s.failures[0].x, i % 480);
        }
    }
    EXPECT_EQ(stats.indexOf(QStringLiteral("/c/not in the log.bmp")), -1);
    EXPECT_EQ(stats.lastStage(), key(Stages - 1));

    const std::int64_t before = stats.versionOf(5), other = stats.versionOf(6);
    ASSERT_EQ(RunLog::appendLine(log, RunLog::line(record(key(5), RunOutcome::Clear, 42))), QString());
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_NE(stats.versionOf(5), before);
    EXPECT_EQ(stats.versionOf(6), other);
    EXPECT_EQ(stats.stageAt(5).tries, 2);
    EXPECT_EQ(stats.stageAt(5).clearTimes, std::vector<int>{42});
}

// ---- reading damaged and hostile logs -------------------------------------------------------------

TEST(RunStatisticsReading, DamagedAndHostileLogsAreReadWithWhatCannotBeReadSkippedAndCounted)
{
    const QByteArray good = "2025-03-01T21:04:17,ステージ1,clear,12.34,400,180\n";
    const QByteArray wall = "2025-03-01T21:05:00,ステージ1,wall,3.00,100,120\n";
    QByteArray junk50(50 * 1024 * 1024, 'x');
    QByteArray noise(50 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        QByteArray bytes;
        long long runs, skipped;
    };
    const Case cases[] = {
        {"a good log", RunLog::Header + good + wall, 2, 0},
        {"half a last line", RunLog::Header + good + "2025-03-01T21:04:17,ステージ1,cl", 1, 1},
        {"a last line without its line break", RunLog::Header + good + wall.chopped(1), 1, 1},
        {"too few and too many columns", RunLog::Header + "a,b,c\n" + good + "2025-03-01T21:04:17,s,wall,1,2,3,4\n", 1, 2},
        {"quotes: doubled, unbalanced, text after the closing one",
         RunLog::Header + "2025-03-01T21:04:17,\"a \"\"q\"\", b\",wall,1.00,1,2\n"
             + "2025-03-01T21:04:17,a\"b,wall,1.00,1,2\n" + "2025-03-01T21:04:17,\"ab\"c,wall,1.00,1,2\n" + good,
         2, 2},
        {"a path with line breaks", RunLog::Header + "2025-03-01T21:04:17,\"/a/b\nc\r\nd.bmp\",timeout,30.20,5,6\n" + good,
         2, 0},
        {"a quote never closed swallows no more than one long line",
         RunLog::Header + "2025-03-01T21:04:17,\"never closed,wall,1.00,1,2\n" + QByteArray(9000, 'y') + "\n" + good, 1, 2},
        {"bytes that are no UTF-8", RunLog::Header + "2025-03-01T21:04:17,\xff\xfe\x80stage,wall,1.00,1,2\n" + good, 1, 1},
        {"values out of range", RunLog::Header + "2025-03-01T21:04:17,s,wall,1.234,1,2\n"
                                    + "2025-03-01T21:04:17,s,crash,1.00,1,2\n" + "2025-03-01T21:04:17,s,wall,1.00,99999,2\n"
                                    + "yesterday,s,wall,1.00,1,2\n" + "2025-03-01T21:04:17,,wall,1.00,1,2\n" + good,
         1, 5},
        {"lines ended as CRLF, blank lines", RunLog::Header + "\r\n\n" + good.chopped(1) + "\r\n" + wall, 2, 0},
        {"50 MB on one line", RunLog::Header + good + junk50 + "\n" + wall, 2, 1},
        {"50 MB of noise", noise, 0, -1},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = dir.filePath(QStringLiteral("Runs.csv"));
        putBytes(log, c.bytes);
        RunStatistics stats;
        QString why;
        ASSERT_TRUE(stats.refresh(log, &why)) << why.toStdString();
        EXPECT_EQ(stats.runs(), c.runs);
        if (c.skipped >= 0)
            EXPECT_EQ(stats.skippedLines(), c.skipped);
        else
            EXPECT_GT(stats.skippedLines(), 0);
        long long tries = 0;
        for (const QString& stage : stats.stages())
            tries += stats.stage(stage)->tries;
        EXPECT_EQ(tries, c.runs);
    }
}

TEST(RunStatisticsReading, TriesClearsReasonsBestAndTheMeanOfTheLastTenClears)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    const QString stage = QStringLiteral("ステージ1");
    // Twelve clears of 20.00 down to 9.00 s, and one of each failure.
    for (int i = 0; i < 12; ++i)
        RunLog::appendLine(log, RunLog::line(record(stage, RunOutcome::Clear, 2000 - i * 100)));
    for (RunOutcome o : {RunOutcome::Wall, RunOutcome::Hazard, RunOutcome::Release, RunOutcome::Timeout})
        RunLog::appendLine(log, RunLog::line(record(stage, o)));
    RunLog::appendLine(log, RunLog::line(record(QStringLiteral("other"), RunOutcome::Clear, 1)));
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    const std::optional<StageStatistics> s = stats.stage(stage);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tries, 16);
    EXPECT_EQ(s->clears, 12);
    for (RunOutcome o : {RunOutcome::Wall, RunOutcome::Hazard, RunOutcome::Release, RunOutcome::Timeout})
        EXPECT_EQ(s->outcomes[std::size_t(o)], 1);
    EXPECT_EQ(s->best(), 900);
    EXPECT_DOUBLE_EQ(*s->meanOfLast(10), (1800 + 900) / 2.0); // 18.00 .. 9.00
    EXPECT_EQ(s->failures.size(), 4u);
    EXPECT_EQ(stats.lastStage(), QStringLiteral("other"));

    // Read again: only what was added since; a replaced file from its start.
    RunLog::appendLine(log, RunLog::line(record(stage, RunOutcome::Clear, 800)));
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.stage(stage)->tries, 17);
    EXPECT_EQ(stats.stage(stage)->best(), 800);
    const QString replacement = dir.filePath(QStringLiteral("new.csv"));
    RunLog::appendLine(replacement, RunLog::line(record(stage, RunOutcome::Wall)));
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::rename(replacement, log));
    ASSERT_TRUE(stats.refresh(log));
    EXPECT_EQ(stats.stage(stage)->tries, 1);
    EXPECT_EQ(stats.runs(), 1);
}

// ---- what the statistics window draws ----------------------------------------------------------------

// An axis ticks on round numbers (1, 2 or 5 times a power of ten) up to a top
// a little above the largest value, with as many decimals as a tick needs.
TEST(StatisticsCharts, ScalesTickOnRoundNumbers)
{
    const struct {
        double largest;
        int most;
        double smallest;
        double top, interval;
        int decimals;
    } cases[] = {
        {7.8, 5, 0.01, 10, 2, 0},     // not 0.0, 2.0, 3.9, 5.9, 7.8
        {7.5, 5, 0.01, 8, 2, 0},
        {45, 5, 0.01, 50, 10, 0},     // a time-out at a 45 s limit
        {0.85, 5, 0.01, 1, 0.2, 1},
        {0.03, 5, 0.01, 0.04, 0.01, 2},
        {1, 5, 0.01, 1.5, 0.5, 1},    // the peak of a single failure's density
        {3.4, 4, 0.01, 4, 1, 0},
        {2, 5, 1, 3, 1, 0},           // two tries
        {1234, 5, 1, 1500, 500, 0},
        {0, 5, 1, 2, 1, 0},           // nothing yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        const RoundScale s = roundScale(c.largest, c.most, c.smallest);
        EXPECT_NEAR(s.top, c.top, 1e-9);
        EXPECT_NEAR(s.interval, c.interval, 1e-9);
        EXPECT_EQ(s.decimals, c.decimals);
        EXPECT_GE(s.top, c.largest);
        EXPECT_LE(std::lround(s.top / s.interval), c.most);
    }
}

// The timeline holds every try in its place: the clears' times, each failure
// by its reason at its own time (0 before "Go!").
TEST(StatisticsCharts, TheTimelinePutsEveryTryInItsPlaceByReason)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    const QString stage = QStringLiteral("ステージ1");
    const struct {
        RunOutcome outcome;
        std::optional<int> hundredths;
    } runs[] = {{RunOutcome::Clear, 500},   {RunOutcome::Wall, 250},    {RunOutcome::Hazard, std::nullopt},
                {RunOutcome::Clear, 400},   {RunOutcome::Release, 310}, {RunOutcome::Timeout, 4500},
                {RunOutcome::Wall, std::nullopt}};
    for (const auto& r : runs) {
        RunLog::appendLine(log, RunLog::line(record(stage, r.outcome, r.hundredths)));
        RunLog::appendLine(log, RunLog::line(record(QStringLiteral("other"), RunOutcome::Wall)));
    }
    RunStatistics stats;
    ASSERT_TRUE(stats.refresh(log));
    const StageTimeline t = stageTimeline(*stats.stage(stage));
    EXPECT_EQ(t.tries, 7);
    EXPECT_EQ(t.clears, (std::vector<QPointF>{{1, 5.0}, {4, 4.0}}));
    EXPECT_TRUE(t.failures[std::size_t(RunOutcome::Clear)].empty());
    EXPECT_EQ(t.failures[std::size_t(RunOutcome::Wall)], (std::vector<QPointF>{{2, 2.5}, {7, 0}}));
    EXPECT_EQ(t.failures[std::size_t(RunOutcome::Hazard)], (std::vector<QPointF>{{3, 0}}));
    EXPECT_EQ(t.failures[std::size_t(RunOutcome::Release)], (std::vector<QPointF>{{5, 3.1}}));
    EXPECT_EQ(t.failures[std::size_t(RunOutcome::Timeout)], (std::vector<QPointF>{{6, 45}}));
    EXPECT_DOUBLE_EQ(t.longest, 45);

    // Ten thousand clears drawn as at most 200 points, in order, the fastest
    // and the slowest among them.
    StageStatistics many;
    for (int i = 0; i < 10000; ++i) {
        ++many.tries;
        many.clearTimes.push_back(1000 + (i * 7919) % 5000);
        many.clearTries.push_back(many.tries);
    }
    many.clearTimes[6000] = 1;
    const StageTimeline thin = stageTimeline(many, 200);
    EXPECT_LE(thin.clears.size(), 200u);
    EXPECT_GE(thin.clears.size(), 100u);
    EXPECT_TRUE(std::is_sorted(thin.clears.begin(), thin.clears.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    EXPECT_NE(std::find(thin.clears.begin(), thin.clears.end(), QPointF(6001, 0.01)), thin.clears.end());
    EXPECT_DOUBLE_EQ(std::max_element(thin.clears.begin(), thin.clears.end(),
                                      [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); })->y(),
                     59.99);
}

// Each failure counts 1 at its place and fades with the distance; failures
// at one place add up; one off the course counts at its edge.
TEST(StatisticsCharts, TheFailureDensityCountsEachFailureOneAtItsPlaceFading)
{
    const FailureDensity none(std::vector<StageStatistics::Failure>{});
    EXPECT_EQ(none.largest(), 0);
    EXPECT_EQ(none.at(30, 159), 0);

    using F = StageStatistics::Failure;
    const FailureDensity one({F{1, 100, 30, 159, RunOutcome::Wall}});
    EXPECT_NEAR(one.at(30, 159), 1.0, 1e-6);
    EXPECT_NEAR(one.largest(), 1.0, 1e-6);
    EXPECT_NEAR(one.at(37, 159), 0.6, 0.05); // 6 px away (the cells are 2 px): 0.6
    EXPECT_NEAR(one.at(30, 152), 0.6, 0.05); // in every direction
    EXPECT_EQ(one.at(52, 159), 0);           // nothing 22 px away
    EXPECT_EQ(one.at(-1, 159), 0);           // nor off the course

    const FailureDensity two({F{1, 100, 30, 159, RunOutcome::Wall}, F{2, -1, 31, 158, RunOutcome::Hazard},
                              F{3, 200, 400, 40, RunOutcome::Wall}, F{4, 200, -300, 900, RunOutcome::Release}});
    EXPECT_NEAR(two.at(30, 159), 2.0, 1e-6);
    EXPECT_NEAR(two.largest(), 2.0, 1e-6);
    EXPECT_NEAR(two.at(400, 40), 1.0, 1e-6);
    EXPECT_NEAR(two.at(0, 359), 1.0, 1e-6); // where the pointer left the window
}

// ---- the statistics window -------------------------------------------------------------------------

TEST(StatisticsWindowShows, TheLoadedStagesFiguresChartAndHeatMapAndFollowsNewRuns)
{
    StartedGame f;
    const QString other = QStringLiteral("/courses/a, \"b\".bmp");
    RunLog::appendLine(f.log(), RunLog::line(record(other, RunOutcome::Clear, 100)));
    RunLog::appendLine(f.log(), "2025-03-01T21:04:17,テストコース,cl\n"); // a line it cannot read
    StatisticsWindow window(*f.game, nullptr);
    window.show();
    window.follow(f.game->view().runsLogged);

    f.armAndGo();
    f.game->move(TestCourse::StartX, TestCourse::WallY); // a wall at (30, 159)
    f.settle();
    f.armAndGo();
    f.clock.advance(5.0);
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
    window.reload(true);
    EXPECT_EQ(window.shownStage(), QStringLiteral("テストコース"));
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 2 回　クリア 1 回　クリア率 50.0%")))
        << window.summary()->text().toStdString();
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("壁 1"))) << window.summary()->text().toStdString();
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("ベストタイム 5.00秒")));
    EXPECT_TRUE(window.note()->text().contains(QStringLiteral("1 行"))) << window.note()->text().toStdString();
    EXPECT_NEAR(window.heatMap()->density().at(30, 159), 1.0, 1e-6);
    EXPECT_NEAR(window.heatMap()->density().largest(), 1.0, 1e-6);
    // The clear at its try (the second), the wall at the first.
    ASSERT_EQ(window.chart()->series().size(), 3);
    EXPECT_EQ(static_cast<QLineSeries*>(window.chart()->series()[0])->points(), QList<QPointF>{QPointF(2, 5.0)});
    EXPECT_EQ(window.chart()->series()[2]->name(), QStringLiteral("壁"));
    EXPECT_EQ(static_cast<QScatterSeries*>(window.chart()->series()[2])->points(), QList<QPointF>{QPointF(1, 0)});

    // The custom course by its file name, its full path as the tip.
    const int index = window.selector()->findData(other);
    ASSERT_GE(index, 0);
    EXPECT_EQ(window.selector()->itemText(index), QStringLiteral("a, \"b\".bmp"));
    EXPECT_EQ(window.selector()->itemData(index, Qt::ToolTipRole).toString(), other);

    // A run ending while the window is open shows at the next sync.
    f.armAndGo();
    f.game->move(TestCourse::StartX, TestCourse::WallY);
    f.settle();
    window.follow(f.game->view().runsLogged);
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 3 回"))) << window.summary()->text().toStdString();
    EXPECT_NEAR(window.heatMap()->density().at(30, 159), 2.0, 1e-6);
}

// With no stage loaded and nothing in the log, the heat map stands over plain
// dark grey: the game's picture then is the title's, not a course.
TEST(StatisticsWindowShows, NoCourseUnderTheHeatMapBeforeAnyStage)
{
    GameFixture f(Start::Yes);
    ASSERT_TRUE(f.game->view().stage.isEmpty());
    StatisticsWindow window(*f.game, nullptr);
    window.reload(true);
    EXPECT_TRUE(window.shownStage().isEmpty());
    const QColor ground(48, 48, 48);
    for (const QPoint p : {QPoint(10, 10), QPoint(100, 150), QPoint(240, 180), QPoint(300, 300), QPoint(470, 350)})
        EXPECT_EQ(window.heatMap()->backgroundAt(p.x(), p.y()), ground) << p.x() << "," << p.y();
}

// The timeline is a module of its own: without it the window says why in its
// place and shows everything else.
TEST(StatisticsWindowShows, ItsFiguresAndWhyTheTimelineIsMissingWhenItsModuleIs)
{
    StartedGame f;
    f.armAndGo();
    f.game->move(TestCourse::StartX, TestCourse::WallY);
    f.settle();
    QTemporaryDir empty;
    StatisticsWindow window(*f.game, nullptr, empty.path());
    window.reload(true);
    EXPECT_EQ(window.chart(), nullptr);
    EXPECT_EQ(window.secondsTitle(), nullptr);
    auto* missing = window.findChild<QLabel*>(QStringLiteral("timelineMissing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().startsWith(QStringLiteral("グラフの部品を読み込めません (")))
        << missing->text().toStdString();
    EXPECT_TRUE(missing->text().contains(QStringLiteral("libzorvak-charts.so"))) << missing->text().toStdString();
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 1 回"))) << window.summary()->text().toStdString();
    EXPECT_NEAR(window.heatMap()->density().at(30, 159), 1.0, 1e-6);
}

// The timeline's axes tick on round numbers from 0, its seconds' title reads
// upright above the axis' labels, and each failure shows at its try by reason.
TEST(StatisticsWindowShows, TheTimelineTicksOnRoundNumbersWithItsTitleUprightAndEveryFailureByReason)
{
    StartedGame f;
    const QString stage = QStringLiteral("テストコース");
    // Clears of 7.80 s and 3.90 s among failures of each reason.
    const struct {
        RunOutcome outcome;
        std::optional<int> hundredths;
    } runs[] = {{RunOutcome::Wall, 120},   {RunOutcome::Clear, 780},          {RunOutcome::Hazard, 260},
                {RunOutcome::Clear, 390},  {RunOutcome::Release, std::nullopt}, {RunOutcome::Timeout, 3000}};
    for (const auto& r : runs)
        RunLog::appendLine(f.log(), RunLog::line(record(stage, r.outcome, r.hundredths)));
    StatisticsWindow window(*f.game, nullptr);
    window.resize(1040, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.reload(true);
    QCoreApplication::processEvents();

    const auto axis = [&](Qt::Orientation o) {
        const QList<QAbstractAxis*> axes = window.chart()->axes(o);
        return axes.size() == 1 ? qobject_cast<QValueAxis*>(axes[0]) : nullptr;
    };
    QValueAxis* seconds = axis(Qt::Vertical);
    QValueAxis* tries = axis(Qt::Horizontal);
    ASSERT_TRUE(seconds && tries);
    // 30 s the longest: 0, 10, 20, 30 and a little room (not 0.0, 7.8, ...).
    EXPECT_EQ(seconds->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(seconds->tickAnchor(), 0);
    EXPECT_EQ(seconds->tickInterval(), 10);
    EXPECT_EQ(seconds->min(), 0);
    EXPECT_EQ(seconds->max(), 40);
    EXPECT_EQ(seconds->labelFormat(), QStringLiteral("%.0f"));
    EXPECT_EQ(tries->tickInterval(), 1);
    EXPECT_EQ(tries->max(), 7);
    EXPECT_EQ(tries->labelFormat(), QStringLiteral("%d"));

    // The title 秒 upright, above the top of the axis' labels, left of the plot.
    EXPECT_FALSE(seconds->isTitleVisible());
    QGraphicsSimpleTextItem* title = window.secondsTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("秒"));
    EXPECT_EQ(title->rotation(), 0);
    EXPECT_TRUE(title->isVisible());
    const QRectF at = title->mapRectToScene(title->boundingRect());
    const QRectF plot = window.chart()->plotArea();
    EXPECT_LE(at.right(), plot.left());
    EXPECT_LE(at.bottom(), plot.top());
    EXPECT_GE(at.top(), 0);

    // Every try in its place: the clears joined, each failure by its reason.
    std::map<QString, QList<QPointF>> shown;
    for (QAbstractSeries* series : window.chart()->series())
        shown[series->name()] = static_cast<QXYSeries*>(series)->points();
    EXPECT_EQ(shown[QStringLiteral("クリア")], (QList<QPointF>{{2, 7.8}, {4, 3.9}}));
    EXPECT_EQ(shown[QStringLiteral("壁")], (QList<QPointF>{{1, 1.2}}));
    EXPECT_EQ(shown[QStringLiteral("障害物")], (QList<QPointF>{{3, 2.6}}));
    EXPECT_EQ(shown[QStringLiteral("ゴールの外")], (QList<QPointF>{{5, 0}}));
    EXPECT_EQ(shown[QStringLiteral("時間切れ")], (QList<QPointF>{{6, 30}}));
    // Each reason in a shape of its own.
    std::set<int> shapes;
    for (QAbstractSeries* series : window.chart()->series())
        if (auto* scatter = qobject_cast<QScatterSeries*>(series))
            shapes.insert(int(scatter->markerShape()));
    EXPECT_EQ(shapes.size(), 4u);
}

// The heat map shows the density over the course in dark grey, so any course
// reads the same, and its scale reads from 0 to the real largest value.
TEST(StatisticsWindowShows, TheHeatMapShowsTheDensityOverTheGreyCourseWithItsRealRange)
{
    StartedGame f;
    const QString stage = QStringLiteral("テストコース");
    RunRecord at = record(stage, RunOutcome::Wall);
    at.x = 200;
    at.y = 100;
    RunLog::appendLine(f.log(), RunLog::line(at));
    StatisticsWindow window(*f.game, nullptr);
    window.show();
    window.reload(true);
    FailureHeatMap* map = window.heatMap();
    const auto texts = [&] {
        QStringList l;
        for (const FailureHeatMap::Tick& t : map->scaleTicks())
            l << t.text;
        return l;
    };
    // One failure: 0 to 1, not 1 to 1.
    EXPECT_EQ(texts(), (QStringList{"0.0", "0.5", "1.0"}));
    EXPECT_EQ(window.heatTitle()->text(), QStringLiteral("失敗した場所（1 回）"));
    // The course in grey, darker than the picture; the busiest spot the
    // scale's top colour, opaque.
    const QColor wall = toQColor(TestCourse().wall);
    const QColor ground = map->backgroundAt(400, 300);
    EXPECT_TRUE(ground.red() == ground.green() && ground.green() == ground.blue());
    EXPECT_LT(ground.lightness(), wall.lightness());
    const QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixelColor(400, 300), ground);
    const QColor top = FailureHeatMap::colourOf(1.0, 1.0);
    EXPECT_EQ(top.alpha(), 255);
    QColor peak;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (shown.pixelColor(200 + dx, 100 + dy).lightness() > peak.lightness())
                peak = shown.pixelColor(200 + dx, 100 + dy);
    // (the density drawn smooth between its cells of 2 px: near the top colour)
    EXPECT_LT(std::abs(peak.red() - top.red()) + std::abs(peak.green() - top.green()) + std::abs(peak.blue() - top.blue()),
              45);
    EXPECT_GT(peak.lightness(), 190);

    // Three more at the same place and one apart: the scale reads to 4.
    for (int i = 0; i < 3; ++i)
        RunLog::appendLine(f.log(), RunLog::line(at));
    RunLog::appendLine(f.log(), RunLog::line(record(stage, RunOutcome::Hazard)));
    window.reload(true);
    EXPECT_EQ(texts(), (QStringList{"0", "2", "4.0"}));
    EXPECT_EQ(FailureHeatMap::colourOf(0, 4).alpha(), 0);
}

// It opens over the game window, inside the screen, and Esc or its close
// button closes it.
TEST(StatisticsWindowShows, ItOpensOverTheGameWindowAndEscOrItsButtonClosesIt)
{
    // Where it goes: centre on the game's centre, moved inside the screen as
    // far as it fits, its title bar always on the screen.
    const QRect area(0, 0, 1280, 1000);
    const struct {
        QRect game;
        QSize frame;
        QPoint at;
    } places[] = {
        {{300, 200, 620, 400}, {500, 300}, {360, 250}},   // centred
        {{-200, 50, 620, 400}, {500, 300}, {0, 100}},     // the game half off the left
        {{900, 800, 620, 400}, {500, 300}, {780, 700}},   // near the bottom right corner
        {{300, 200, 620, 400}, {1400, 1100}, {0, 0}},     // larger than the screen
    };
    for (const auto& p : places)
        EXPECT_EQ(StatisticsWindow::placedOver(p.game, p.frame, area), p.at) << p.game.x() << "," << p.game.y();

    WindowFixture f;
    f.show();
    f.window.showStatistics();
    StatisticsWindow* s = f.window.statisticsWindow();
    ASSERT_TRUE(s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    const QRect screen = f.window.screen()->availableGeometry();
    // (The frame's own width is known only once it is shown: within that.)
    const auto placed = [&] {
        const QPoint wanted =
            StatisticsWindow::placedOver(f.window.frameGeometry(), s->frameGeometry().size(), screen);
        return (s->frameGeometry().topLeft() - wanted).manhattanLength() <= 8;
    };
    EXPECT_TRUE(placed());
    EXPECT_TRUE(s->frameGeometry().intersects(f.window.frameGeometry()));

    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    QTest::keyClick(s, Qt::Key_Escape);
    EXPECT_FALSE(s->isVisible());

    // Opened again after the game window has moved: over it again.
    f.window.move(screen.left() + 40, screen.top() + 30);
    f.window.showStatistics();
    ASSERT_TRUE(s->isVisible());
    EXPECT_TRUE(placed());
    ASSERT_TRUE(s->closeButton());
    EXPECT_TRUE(s->closeButton()->isVisible());
    s->closeButton()->click();
    EXPECT_FALSE(s->isVisible());
}

// A log of thousands of stages: the selector offers every one of them, the
// loaded stage last before its first run, and keeps the stage on show as runs
// of other stages come in, each adding one row at most.
TEST(StatisticsWindowShows, EveryStageOfALongLogAndKeepsTheStageOnShowAsOthersAreAdded)
{
    StartedGame f;
    constexpr int Stages = 3000;
    QByteArray all = RunLog::Header;
    for (int i = 0; i < Stages; ++i)
        all += RunLog::line(record(QStringLiteral("/courses/%1.bmp").arg(i), RunOutcome::Wall));
    putBytes(f.log(), all);
    StatisticsWindow window(*f.game, nullptr);
    window.show();
    window.reload(true);
    EXPECT_EQ(window.selector()->count(), Stages + 1);
    EXPECT_EQ(window.shownStage(), QStringLiteral("テストコース"));
    EXPECT_EQ(window.selector()->itemText(Stages), QStringLiteral("テストコース"));
    EXPECT_EQ(window.selector()->itemText(1234), QStringLiteral("1234.bmp"));
    EXPECT_EQ(window.selector()->itemData(1234, Qt::ToolTipRole).toString(), QStringLiteral("/courses/1234.bmp"));

    window.selector()->setCurrentIndex(1234);
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 1 回"))) << window.summary()->text().toStdString();
    // Runs of another course, then of the one on show.
    ASSERT_EQ(RunLog::appendLine(f.log(), RunLog::line(record(QStringLiteral("/courses/new.bmp")))), QString());
    window.reload(false);
    EXPECT_EQ(window.selector()->count(), Stages + 2);
    EXPECT_EQ(window.shownStage(), QStringLiteral("/courses/1234.bmp"));
    ASSERT_EQ(RunLog::appendLine(f.log(), RunLog::line(record(QStringLiteral("/courses/1234.bmp")))), QString());
    window.reload(false);
    EXPECT_EQ(window.selector()->count(), Stages + 2);
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 2 回"))) << window.summary()->text().toStdString();

    // The loaded stage's first run: it takes its place among the log's stages.
    f.armAndGo();
    f.game->move(TestCourse::StartX, TestCourse::WallY);
    f.settle();
    window.reload(true);
    EXPECT_EQ(window.selector()->count(), Stages + 2);
    EXPECT_EQ(window.shownStage(), QStringLiteral("テストコース"));
    EXPECT_TRUE(window.summary()->text().contains(QStringLiteral("挑戦 1 回"))) << window.summary()->text().toStdString();
}
