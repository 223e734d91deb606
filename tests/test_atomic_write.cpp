// Whole-file writes: a file is replaced whole or stays as it was, also when the
// disk fills up half-way; temporary copies left by a killed writer are cleared.
#include "atomic_write.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Bytes that differ from one position to the next, so a cut or a shifted copy shows.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed) & 0xFF);
    return b;
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(WriteWhole, FullDiskLeavesTheOldFileByteForByteAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        std::optional<qsizetype> oldSize; // none: no file before
        qsizetype newSize;
        rlim_t limit;
        bool fits;
    };
    const Case cases[] = {
        {"stopped at the first write", 100, 200000, 4096, false},
        {"stopped near the end (a course picture with 500 KB free)", 600, 518454, 512000, false},
        {"no old file and no room", std::nullopt, 70000, 65536, false},
        {"exactly at the limit", 100, 65536, 65536, true},
        {"room to spare", 100, 1000, 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
        const QByteArray old = c.oldSize ? pattern(*c.oldSize, 'o') : QByteArray();
        if (c.oldSize)
            putBytes(path, old);
        const QByteArray wanted = pattern(c.newSize, 'n');

        const ChildResult child = runWithFileLimit(c.limit, [&](int fd) {
            QString why;
            const bool ok = writeWhole(path, wanted, &why);
            report(fd, why.toUtf8());
            return ok ? 0 : 1;
        });
        ASSERT_TRUE(child.exited) << "the child died: the write must fail, not raise SIGXFSZ";
        const QString why = QString::fromUtf8(child.said);
        if (c.fits) {
            EXPECT_EQ(child.code, 0) << why.toStdString();
            EXPECT_EQ(bytesOf(path), wanted);
        } else {
            EXPECT_EQ(child.code, 1) << "the failed write was reported as success";
            EXPECT_TRUE(why.contains(QStringLiteral("ディスクがいっぱい"))) << why.toStdString();
            EXPECT_EQ(QFileInfo::exists(path), c.oldSize.has_value());
            EXPECT_EQ(bytesOf(path), old) << "the old file changed";
        }
        EXPECT_EQ(filesIn(dir.path()), c.oldSize || c.fits ? QStringList{"Vexil.ini"} : QStringList{})
            << "a temporary file was left";
    }
}

// What the programs' start-up step is for: without it the first write past the
// limit ends the process by SIGXFSZ (and leaves its temporary copy); with it the
// write fails, says why, and the process goes on.
TEST(WriteWhole, AFileSizeLimitFailsTheWriteOnlyOnceTheProgramIgnoresTheSignal)
{
    for (const ChildStart start : {ChildStart::Bare, ChildStart::AsTheProgram}) {
        const bool program = start == ChildStart::AsTheProgram;
        SCOPED_TRACE(program ? "started as the program" : "started bare");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
        putBytes(path, "old");
        const ChildResult child = runWithFileLimit(1000, [&](int fd) {
            QString why;
            const bool ok = writeWhole(path, pattern(1500, 'n'), &why);
            report(fd, why.toUtf8());
            return ok ? 0 : 1;
        }, start);
        EXPECT_EQ(bytesOf(path), "old");
        if (program) {
            ASSERT_TRUE(child.exited) << "SIGXFSZ ended the program";
            EXPECT_EQ(child.code, 1);
            EXPECT_TRUE(QString::fromUtf8(child.said).contains(QStringLiteral("ディスクがいっぱい")));
            EXPECT_EQ(filesIn(dir.path()), QStringList{"Vexil.ini"}) << "a temporary file was left";
        } else {
            EXPECT_FALSE(child.exited) << "the write past the limit did not raise SIGXFSZ: this check shows nothing";
        }
    }
}

TEST(WriteWhole, KeepsTheFilesPermissionsAndWritesThroughALink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("Vexil.ini"));
    putBytes(real, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));

    QString why;
    ASSERT_TRUE(writeWhole(link, "new bytes", &why)) << why.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(bytesOf(real), "new bytes");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"Vexil.ini", "real.ini"}));

    // A new file gets what the umask leaves of rw-rw-rw-, not a temporary file's 0600.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(writeWhole(dir.filePath(QStringLiteral("fresh.ini")), "x"));
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("fresh.ini"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WriteWhole, PlacesThatCannotBeWrittenSayWhyAndChangeNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"a folder in place of the file", dir.filePath(QStringLiteral("folder.ini"))},
        {"a folder that does not exist", dir.filePath(QStringLiteral("gone/Vexil.ini"))},
        {"a name too long for the temporary file beside it",
         dir.filePath(QString(250, QLatin1Char('v')) + QStringLiteral(".ini"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(writeWhole(c.path, "bytes", &why));
        EXPECT_TRUE(why.contains(QStringLiteral("開けません"))) << why.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList{});
    }
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());
}

namespace {

// What a file in a swept folder is: bytes, nothing, a second name of the file
// swept for, or a link to it.
enum class Content { Bytes, Empty, SecondName, Link };

struct Leftover {
    const char* name;
    int ageSeconds;
    Content content;
    bool removed;
};

// Makes each leftover beside original (which must exist), aged as given.
void makeLeftovers(const QString& folder, const QString& original, const std::vector<Leftover>& leftovers)
{
    const time_t now = ::time(nullptr);
    for (const Leftover& c : leftovers) {
        const QString p = QDir(folder).filePath(QString::fromUtf8(c.name));
        const QByteArray native = QFile::encodeName(p);
        switch (c.content) {
        case Content::Bytes:
            putBytes(p, "[Settei]\r\nCleared=B5FW6GUA\r\n");
            break;
        case Content::Empty:
            putBytes(p, QByteArray());
            break;
        case Content::SecondName:
            ASSERT_EQ(::link(QFile::encodeName(original).constData(), native.constData()), 0);
            break;
        case Content::Link:
            ASSERT_TRUE(QFile::link(original, p));
            break;
        }
        const timespec times[2] = {{now - c.ageSeconds, 0}, {now - c.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

void expectSwept(const QString& folder, const std::vector<Leftover>& leftovers, int removed)
{
    int expected = 0;
    for (const Leftover& c : leftovers)
        expected += c.removed;
    EXPECT_EQ(removed, expected);
    for (const Leftover& c : leftovers) {
        const QFileInfo info(QDir(folder).filePath(QString::fromUtf8(c.name)));
        EXPECT_EQ(info.exists() || info.isSymLink(), !c.removed) << c.name;
    }
}

} // namespace

// The programs' own copies are hidden and tagged; copies named as earlier
// versions named them go only when they hold nothing anybody could want. A
// copy a person made, whatever its name, stays.
TEST(StrayCopies, OnlyTheProgramsOwnCopiesAndEmptyLeftoversOfTheFileAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    putBytes(path, "[Settei]\r\n");
    const std::vector<Leftover> cases = {
        // the programs' own
        {".Vexil.ini.zorvak-a8Zq3x", 3600, Content::Bytes, true},
        {".Vexil.ini.zorvak-Q0w9E1", 61, Content::Empty, true},
        {".Vexil.ini.zorvak-b7Tk2m", 10, Content::Bytes, false}, // another writer's, being filled now
        {".Vexil.ini.zorvak-a8Zq3", 3600, Content::Bytes, false},
        {".Vexil.ini.zorvak-a8Zq3xy", 3600, Content::Bytes, false},
        {".Other.ini.zorvak-a8Zq3x", 3600, Content::Bytes, false},
        {".Vexil.ini.zorvak-c4Rt6y", 3600, Content::Link, false},
        // earlier versions' names: only what holds nothing goes
        {"Vexil.ini.a8Zq3x", 3600, Content::Empty, true},
        {"Vexil.ini.x1Ww2e", 3600, Content::SecondName, true},
        {"Vexil.ini.a8Zq3y", 3600, Content::Bytes, false},
        {"Vexil.ini.b7Tk2n", 10, Content::Empty, false},
        {"Vexil.ini.d5Lp8q", 3600, Content::Link, false},
        // copies a person made
        {"Vexil.ini.bak001", 3600, Content::Bytes, false},
        {"Vexil.ini.v2copy", 3600, Content::Bytes, false},
        {"Vexil.ini.Copy01", 3600, Content::Bytes, false},
        {"Vexil.ini.backup", 3600, Content::Empty, false},
        {"Vexil.ini.BACKUP", 3600, Content::Empty, false},
        {"Vexil.ini.Backup", 3600, Content::Empty, false},
        {"Vexil.ini.202612", 3600, Content::Empty, false},
        {"Vexil.ini.old2024", 3600, Content::Bytes, false},
        {"Vexil.ini.lock", 3600, Content::Empty, false},
        {"Vexil.ini.a8Zq3", 3600, Content::Empty, false},
        {"Vexil.ini.a8Zq3xy", 3600, Content::Empty, false},
        {"Other.ini.a8Zq3x", 3600, Content::Empty, false},
        {"Vexil.ini.a8-q3x", 3600, Content::Empty, false},
    };
    makeLeftovers(dir.path(), path, cases);
    expectSwept(dir.path(), cases, removeStrayCopies(path));
    EXPECT_EQ(bytesOf(path), "[Settei]\r\n");
}

// Another user's file is never removed, whatever it is named (a folder shared
// by several players, the superuser's game among them).
TEST(StrayCopies, AnotherUsersCopyIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to give a file to another user";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    putBytes(path, "[Settei]\r\n");
    const std::vector<Leftover> cases = {
        {".Vexil.ini.zorvak-a8Zq3x", 3600, Content::Bytes, false},
        {"Vexil.ini.a8Zq3x", 3600, Content::Empty, false},
    };
    makeLeftovers(dir.path(), path, cases);
    for (const Leftover& c : cases)
        ASSERT_EQ(::lchown(QFile::encodeName(dir.filePath(QString::fromUtf8(c.name))).constData(), 65534, 65534), 0);
    expectSwept(dir.path(), cases, removeStrayCopies(path));
}

// The copy a write leaves when its program is killed in the middle (here by
// SIGXFSZ, the file size limit's signal, which a bare process does not ignore)
// is hidden, carries the tag, and is removed by the next start's sweep.
TEST(StrayCopies, TheCopyAKilledWriteLeavesIsHiddenTaggedAndSwept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    putBytes(path, "old");
    const ChildResult child = runWithFileLimit(1000, [&](int) { return writeWhole(path, pattern(1500, 'n')) ? 0 : 1; },
                                               ChildStart::Bare);
    ASSERT_FALSE(child.exited) << "the write was not killed: nothing is left to sweep";
    EXPECT_EQ(bytesOf(path), "old");
    const QStringList left = filesIn(dir.path());
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    const QString copy = left[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.Vexil\\.ini\\.zorvak-[A-Za-z0-9]{6}$")).match(copy).hasMatch())
        << copy.toStdString();
    EXPECT_EQ(removeStrayCopies(path), 0) << "a copy a minute old may still be being filled";
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(copy)).constData(), old, 0), 0);
    EXPECT_EQ(removeStrayCopies(path), 1);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Vexil.ini"});
}

// A folder's sweep by pattern: the best runs' folder after a killed game, the
// folder of Tessura's pictures after a killed save.
TEST(StrayCopies, AFolderSweepRemovesOldCopiesOfEveryFileThePatternNames)
{
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("course-fedcba9876543210.vxr"));
    putBytes(run, "ZVXR");
    const std::vector<Leftover> cases = {
        {".ステージ1-0123456789abcdef.vxr.zorvak-a8Zq3x", 3600, Content::Bytes, true},
        {".course-fedcba9876543210.vxr.zorvak-Q0w9E1", 61, Content::Bytes, true},
        {".course-fedcba9876543210.vxr.zorvak-b7Tk2m", 10, Content::Bytes, false}, // still being filled
        {"course-fedcba9876543210.vxr.a8Zq3x", 3600, Content::Empty, true},
        {"course-fedcba9876543210.vxr.Q0w9E2", 3600, Content::Bytes, false},       // could be anybody's copy
        {"course-fedcba9876543210.vxr.backup", 3600, Content::Empty, false},       // a copy a person made
        {"mine.vxr.bak001", 3600, Content::Bytes, false},
        {"mine.vxr.v2copy", 3600, Content::Bytes, false},
        {"mine.vxr.Copy01", 3600, Content::Bytes, false},
        {".notes.txt.zorvak-a8Zq3x", 3600, Content::Bytes, false},                  // another kind of file
        {"notes.txt.a8Zq3x", 3600, Content::Empty, false},
        {".course.vxrx.zorvak-a8Zq3x", 3600, Content::Bytes, false},
    };
    makeLeftovers(dir.path(), run, cases);
    expectSwept(dir.path(), cases, removeStrayCopiesIn(dir.path(), QStringLiteral("*.vxr")));
    EXPECT_EQ(bytesOf(run), "ZVXR");
    // Pictures match without regard to case, as painting programs name them.
    const std::vector<Leftover> pictures = {
        {".Course.BMP.zorvak-Zx81Qa", 3600, Content::Bytes, true},
        {"Course.BMP.Zx81Qb", 3600, Content::Empty, true},
        {"Course.BMP.Copy01", 3600, Content::Bytes, false},
    };
    makeLeftovers(dir.path(), run, pictures);
    expectSwept(dir.path(), pictures, removeStrayCopiesIn(dir.path(), QStringLiteral("*.bmp")));
    EXPECT_EQ(removeStrayCopiesIn(dir.filePath("missing"), QStringLiteral("*.vxr")), 0);
}
