// The settings file shared: what another program writes is seen at the next
// read, two programs writing at once lose nothing, a lock left by a program that
// died is taken over, and a full disk leaves the file as it was.
#include "file_limit.h"
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

// A second process that takes a lock file the way the programs do and keeps it
// until letGo(); beforeLettingGo runs in it first (a write of its own).
class LockHolder {
public:
    // True once the holder has the lock.
    bool start(const QString& lockPath, const std::function<void()>& beforeLettingGo = {})
    {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0)
            return false;
        pid_ = forkAlone();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            ::close(go_[1]);
            QLockFile lock(lockPath);
            if (!lock.tryLock(1000))
                ::_exit(1);
            ::write(ready_[1], "x", 1);
            char c;
            ::read(go_[0], &c, 1);
            if (beforeLettingGo)
                beforeLettingGo();
            lock.unlock();
            ::_exit(0);
        }
        ::close(ready_[1]); // a holder that could not take the lock ends the read with nothing
        ::close(go_[0]);
        char c;
        return ::read(ready_[0], &c, 1) == 1;
    }
    // Lets the holder write (if it does), let go and end.
    void letGo()
    {
        if (pid_ <= 0)
            return;
        ::write(go_[1], "x", 1);
        ::close(go_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(ready_[0]);
        pid_ = -1;
    }
    ~LockHolder() { letGo(); }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Rewrites the file in place (same inode), as an editor that does not replace
// files would.
void rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A settings file of about `size` bytes: many best times, then the keys looked at.
QByteArray largeFile(qsizetype size, const QByteArray& sound)
{
    QByteArray b = "[HighScore]\r\n";
    for (int i = 0; b.size() < size; ++i)
        b += "/home/player/courses/course" + QByteArray::number(i) + ".bmp= " + QByteArray::number(1000 + i % 9000)
             + "\r\n";
    b += "[Settei]\r\nSound=" + sound + "\r\n";
    return b;
}

QStringList leftovers(const QString& dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeAll(QStringLiteral("Vexil.ini"));
    return files;
}

class ProfileSharing : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    Profile profile;
};

} // namespace

TEST_F(ProfileSharing, ChangesMadeByOthersAreSeenAtTheNextRead)
{
    struct Case {
        const char* what;
        QByteArray before, after;
        bool inPlace; // rewritten in place, else replaced by another Profile's write
    };
    const Case cases[] = {
        {"a small file rewritten in place with the same size, at once", "[Settei]\r\nSound=1\r\n",
         "[Settei]\r\nSound=0\r\n", true},
        {"a small file rewritten in place, longer", "[Settei]\r\nSound=1\r\n", "[Settei]\r\nSound=0\r\nCircle=3\r\n",
         true},
        {"a large file replaced by another writer", largeFile(400000, "1"), QByteArray(), false},
        {"a large file rewritten in place with another size", largeFile(400000, "1"), largeFile(400000, "0") + "\r\n",
         true},
        {"a file removed", "[Settei]\r\nSound=1\r\n", "<remove>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rewriteInPlace(path, c.before);
        ASSERT_EQ(profile.readInt("Settei", "Sound", -1, path), 1);
        ASSERT_EQ(profile.readInt("Settei", "Sound", -1, path), 1); // now from what was parsed
        if (c.after == "<remove>") {
            ASSERT_TRUE(QFile::remove(path));
            EXPECT_EQ(profile.readInt("Settei", "Sound", -1, path), -1);
            continue;
        }
        if (c.inPlace) {
            rewriteInPlace(path, c.after);
        } else {
            Profile other;
            ASSERT_TRUE(other.writeString("Settei", "Sound", "0", path));
        }
        EXPECT_EQ(profile.readInt("Settei", "Sound", -1, path), 0);
        EXPECT_EQ(profile.readString("HighScore", "/home/player/courses/course7.bmp", "-", 50, path),
                  c.before.size() > 1000 ? "1007" : "-");
    }
}

TEST_F(ProfileSharing, UpdateSeesTheValueStoredNowAndWritesOnlyWhatItAsks)
{
    rewriteInPlace(path, "[HighScore]\r\nx= 900\r\n");
    ASSERT_EQ(profile.readInt("HighScore", "x", 0, path), 900);
    Profile other;
    ASSERT_TRUE(other.writeString("HighScore", "x", " 700", path));

    std::optional<QString> seen;
    auto keepLower = [&](int mine) {
        return [&, mine](const std::optional<QString>& stored) -> std::optional<QString> {
            seen = stored;
            if (stored && Profile::leadingInt(*stored) <= mine)
                return std::nullopt;
            return QStringLiteral(" %1").arg(mine);
        };
    };
    EXPECT_TRUE(profile.update("HighScore", "x", path, keepLower(800)));
    EXPECT_EQ(seen, std::optional<QString>("700")); // the other writer's value, not the 900 read before
    EXPECT_EQ(bytesOf(path), "[HighScore]\r\nx= 700\r\n");
    EXPECT_TRUE(profile.update("HighScore", "x", path, keepLower(650)));
    EXPECT_EQ(bytesOf(path), "[HighScore]\r\nx= 650\r\n");
    EXPECT_TRUE(profile.update("HighScore", "y", path, keepLower(5)));
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_EQ(bytesOf(path), "[HighScore]\r\nx= 650\r\ny= 5\r\n");
    EXPECT_EQ(leftovers(dir.path()), QStringList{}) << "a lock or temporary file was left";
}

// Two processes started together, each writing 500 keys of its own, one write
// at a time, as two copies of the game would.
TEST_F(ProfileSharing, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int Keys = 500;
    rewriteInPlace(path, "[Settei]\r\nSound=1\r\n");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
        const pid_t pid = forkAlone();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) > 0) {
            } // both start when the gate closes
            Profile own;
            int failed = 0;
            for (int i = 0; i < Keys; ++i)
                failed += !own.writeString("HighScore", QStringLiteral("%1%2").arg(prefix).arg(i),
                                           QString::number(i * 7), path);
            // A write that met the other's lock for longer than a moment waits in
            // memory; the program's quit stores it.
            failed += !own.flushPending(5000);
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    const auto started = std::chrono::steady_clock::now();
    ::close(gate[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported failure";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("two_writers_seconds", QString::number(seconds, 'f', 2).toStdString());

    int kept = 0;
    for (const char* prefix : {"A", "B"})
        for (int i = 0; i < Keys; ++i)
            kept += profile.readInt("HighScore", QStringLiteral("%1%2").arg(prefix).arg(i), -1, path) == i * 7;
    EXPECT_EQ(kept, 2 * Keys);
    EXPECT_EQ(profile.readInt("Settei", "Sound", -1, path), 1);
    EXPECT_EQ(leftovers(dir.path()), QStringList{}) << "a lock or temporary file was left";
}

TEST_F(ProfileSharing, ALockLeftByAProgramThatDiedIsTakenOverAndALiveOneIsWaitedForInMemory)
{
    rewriteInPlace(path, "[Settei]\r\nSound=1\r\n");
    const QString lockPath = path + QStringLiteral(".lock");

    // A program that took the lock and was killed before it let go.
    const ChildResult died = runWithFileLimit(RLIM_INFINITY, [&](int) {
        QLockFile lock(lockPath);
        if (!lock.tryLock(0))
            return 1;
        ::kill(::getpid(), SIGKILL);
        return 2;
    });
    ASSERT_FALSE(died.exited);
    ASSERT_TRUE(QFile::exists(lockPath));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(profile.writeString("Settei", "Sound", "0", path));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << "the dead program's lock was waited out";
    EXPECT_EQ(profile.readInt("Settei", "Sound", -1, path), 0);

    // A live program holding the lock while it writes: the write does not wait
    // for it but stays pending, and is stored, beside what the holder wrote, once
    // the holder has let go.
    LockHolder holder;
    // The holder writes as the holder of the lock would, once the test has written.
    ASSERT_TRUE(holder.start(lockPath, [&] { rewriteInPlace(path, "[Settei]\r\nSound=0\r\nCircle=3\r\n"); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(profile.writeString("Settei", "CountSpeed", "1", path));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "the write waited for the lock";
    EXPECT_TRUE(profile.isPending("Settei", "CountSpeed", path));
    EXPECT_EQ(profile.readInt("Settei", "CountSpeed", -1, path), 1) << "a pending value reads as stored";
    EXPECT_FALSE(profile.retryPending()) << "stored while the lock was held";
    holder.letGo();
    EXPECT_TRUE(profile.retryPending());
    EXPECT_FALSE(profile.isPending("Settei", "CountSpeed", path));
    EXPECT_EQ(bytesOf(path), "[Settei]\r\nSound=0\r\nCircle=3\r\nCountSpeed=1\r\n");
}

// A program that holds the lock the way QLockFile does and never lets go during
// a clear: the best time and the unlock return at once as pending, a worse best
// time written after never raises the pending one, a run waiting for its best
// time is not told before it is stored, and everything reaches the file once
// the holder lets go; a holder that stays makes the quit's bounded wait fail
// with the lock file's name.
TEST_F(ProfileSharing, WritesDuringAHeldLockWaitInMemoryAndReachTheFileAfter)
{
    rewriteInPlace(path, "[Settei]\r\nSound=0\r\n[HighScore]\r\nstage1= 2500\r\n");
    const QString lockPath = path + QStringLiteral(".lock");
    LockHolder holder;
    ASSERT_TRUE(holder.start(lockPath));

    // The game's rules: a best time is never raised, a level never lowered.
    auto keepLower = [](int hundredths) {
        return Profile::Change([hundredths](const std::optional<QString>& now) -> std::optional<QString> {
            if (now && Profile::leadingInt(now->trimmed()) <= hundredths)
                return std::nullopt;
            return QString::number(hundredths);
        });
    };
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(profile.update("HighScore", "stage1", path, keepLower(1200)));
    EXPECT_TRUE(profile.writeString("Settei", "NSCleared", "3A9F1C", path));
    EXPECT_TRUE(profile.update("HighScore", "stage1", path, keepLower(1900))); // a worse run after
    // Each returns after a wait of a few milliseconds (a write that waited for
    // the lock took 5 s, so this bound holds on a busy machine too).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3)) << "the writes waited for the lock";
    EXPECT_TRUE(profile.isPending("HighScore", "stage1", path));
    EXPECT_EQ(profile.readInt("HighScore", "stage1", -1, path), 1200);
    std::optional<QString> told;
    profile.whenStored("HighScore", "stage1", path, [&](const std::optional<QString>& v) { told = v; });
    EXPECT_FALSE(told) << "told before the time was stored";

    QString why;
    EXPECT_FALSE(profile.flushPending(100, &why)) << "stored while the lock was held";
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(lockPath))) << why.toStdString();
    EXPECT_EQ(bytesOf(path), "[Settei]\r\nSound=0\r\n[HighScore]\r\nstage1= 2500\r\n");

    holder.letGo();
    EXPECT_TRUE(profile.retryPending());
    EXPECT_EQ(bytesOf(path), "[Settei]\r\nSound=0\r\nNSCleared=3A9F1C\r\n[HighScore]\r\nstage1=1200\r\n");
    EXPECT_EQ(told, std::optional<QString>("1200"));
    EXPECT_FALSE(profile.hasPending());
    EXPECT_TRUE(profile.flushPending(100));
    EXPECT_EQ(leftovers(dir.path()), QStringList{}) << "a lock or temporary file was left";
}

TEST_F(ProfileSharing, AFullDiskLeavesTheFileAsItWasAndSaysWhy)
{
    const QByteArray original = "[Settei]\r\nCleared=K7QX2MWD\r\nSound=1\r\n[HighScore]\r\nx= 1234\r\n";
    rewriteInPlace(path, original);
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a new key", "HighScore", "a new course", " 999"},
        {"a changed value", "Settei", "Sound", "0"},
        {"a new section", "Replays", "x", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for no more than a few bytes: every change makes a file of at
        // least the old size, which fails part-way.
        const ChildResult child = runWithFileLimit(rlim_t(original.size() - 8), [&](int fd) {
            QString why;
            const bool ok = profile.writeString(c.section, c.key, c.value, path, &why);
            report(fd, why.toUtf8());
            return ok ? 0 : 1;
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.code, 1) << "the write was reported as done";
        EXPECT_TRUE(QString::fromUtf8(child.said).contains(QStringLiteral("ディスクがいっぱい")))
            << child.said.toStdString();
        EXPECT_EQ(bytesOf(path), original);
        EXPECT_EQ(leftovers(dir.path()), QStringList{});
    }
}

// A file of a megabyte or more is written on a thread of its own: the change
// is seen at once by every read and the call returns without waiting for the
// write; a change made meanwhile is stored after it; what waits for the write
// is told once it is on disk; a full disk there is told to the listeners and
// leaves the file as it was.
TEST_F(ProfileSharing, ALargeFileIsWrittenOnAThreadOfItsOwnAndEveryChangeReachesTheFile)
{
    const QByteArray original = largeFile(3 * 1024 * 1024, "1");
    rewriteInPlace(path, original);
    QStringList failures;
    const int token = profile.addFailureListener([&](const QString& file, const QString& why) {
        EXPECT_EQ(file, path);
        failures << why;
    });
    ASSERT_EQ(profile.readInt("Settei", "Sound", -1, path), 1);

    EXPECT_TRUE(profile.writeString("Settei", "Sound", "0", path));
    EXPECT_TRUE(profile.writing(path));
    EXPECT_TRUE(profile.isPending("Settei", "Sound", path));
    EXPECT_EQ(profile.readInt("Settei", "Sound", -1, path), 0) << "the change is seen at once";
    std::optional<QString> told;
    profile.whenStored("Settei", "Sound", path, [&](const std::optional<QString>& v) { told = v; });
    EXPECT_TRUE(profile.writeString("Settei", "CountSpeed", "1", path)); // while the first is written
    EXPECT_EQ(profile.readInt("Settei", "CountSpeed", -1, path), 1);
    EXPECT_FALSE(profile.writeString("Settei", "Sound", "1\r\n[x]", path)) << "a value the file cannot hold";

    profile.finishWrites();
    EXPECT_FALSE(profile.hasPending());
    EXPECT_EQ(told, std::optional<QString>("0"));
    EXPECT_EQ(bytesOf(path), largeFile(3 * 1024 * 1024, "0") + "CountSpeed=1\r\n");
    EXPECT_EQ(leftovers(dir.path()), QStringList{}) << "a lock or temporary file was left";

    // Another program writes the file while this one waits for the lock: the
    // change is worked out again on what that program left, and both stay.
    LockHolder holder;
    QByteArray theirs = bytesOf(path);
    theirs.replace("Sound=0", "Sound=1");
    theirs += "Circle=3\r\n";
    ASSERT_TRUE(holder.start(path + QStringLiteral(".lock"), [&] { rewriteInPlace(path, theirs); }));
    EXPECT_TRUE(profile.writeString("Settei", "CountSpeed", "2", path));
    holder.letGo();
    profile.finishWrites();
    QByteArray both = theirs;
    both.replace("CountSpeed=1", "CountSpeed=2");
    EXPECT_EQ(bytesOf(path), both);
    EXPECT_EQ(profile.readInt("Settei", "Circle", -1, path), 3);

    // A full disk: told to the listeners, the file as it was, nothing left over.
    const ChildResult child = runWithFileLimit(rlim_t(both.size() / 2), [&](int fd) {
        Profile own;
        QString why;
        own.addFailureListener([&](const QString&, const QString& w) { why = w; });
        const bool returned = own.writeString("Settei", "Sound", "0", path);
        own.finishWrites();
        report(fd, why.toUtf8());
        return returned && !why.isEmpty() ? 0 : 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0) << child.said.toStdString();
    EXPECT_TRUE(QString::fromUtf8(child.said).contains(QStringLiteral("ディスクがいっぱい"))) << child.said.toStdString();
    EXPECT_EQ(bytesOf(path), both);
    EXPECT_EQ(leftovers(dir.path()), QStringList{});
    EXPECT_EQ(failures, QStringList{});
    profile.removeFailureListener(token);
}

// The size the reader accepts holds for writing too: a change that would take
// the file past it is not made (the file stays byte for byte, the reason is
// told), one that brings it exactly to it is, and the next start reads that.
TEST_F(ProfileSharing, NoWriteTakesTheFilePastTheSizeTheReaderAccepts)
{
    constexpr qsizetype Room = 30;
    QByteArray original = "[Settei]\r\nSound=1\r\n[HighScore]\r\n";
    original.reserve(Profile::MaxFileBytes);
    const QByteArray filler = ';' + QByteArray(1000, 'x') + "\r\n";
    while (original.size() + filler.size() < Profile::MaxFileBytes - Room)
        original += filler;
    original += ';' + QByteArray(Profile::MaxFileBytes - Room - original.size() - 3, 'y') + "\r\n";
    ASSERT_EQ(original.size(), Profile::MaxFileBytes - Room);
    rewriteInPlace(path, original);
    QStringList failures;
    profile.addFailureListener([&](const QString&, const QString& why) { failures << why; });
    ASSERT_EQ(profile.problem(path), QString());

    // 40 bytes more than there is room for.
    EXPECT_TRUE(profile.writeString("HighScore", "/c/course-with-a-long-name.bmp", " 1234", path));
    profile.finishWrites();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("64 MB"))) << failures[0].toStdString();
    EXPECT_TRUE(bytesOf(path) == original) << "the file changed";
    EXPECT_EQ(profile.readString("HighScore", "/c/course-with-a-long-name.bmp", "-", 50, path), "-");

    // The same size, and then exactly the bound.
    EXPECT_TRUE(profile.writeString("Settei", "Sound", "0", path));
    EXPECT_TRUE(profile.writeString("HighScore", "k", QString(Room - 4, QLatin1Char('9')), path));
    profile.finishWrites();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(QFileInfo(path).size(), Profile::MaxFileBytes);
    Profile next;
    EXPECT_EQ(next.problem(path), QString()) << "the next start refuses the file";
    EXPECT_EQ(next.readInt("Settei", "Sound", -1, path), 0);
    EXPECT_EQ(next.readString("HighScore", "k", "-", 50, path), QString(Room - 4, QLatin1Char('9')));

    // Not a byte more.
    const QByteArray full = bytesOf(path);
    EXPECT_TRUE(profile.writeString("Settei", "Sound", "10", path));
    profile.finishWrites();
    EXPECT_EQ(failures.size(), 2);
    EXPECT_TRUE(bytesOf(path) == full) << "the file changed";
    EXPECT_EQ(leftovers(dir.path()), QStringList{});
}
