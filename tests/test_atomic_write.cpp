// Whole-file writes: a file is replaced whole or stays as it was, also when the
// disk fills up half-way; temporary copies left by a killed writer are cleared.
#include "atomic_write.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <utime.h>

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

TEST(StrayCopies, OnlyOldTemporaryCopiesOfTheFileAreRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vexil.ini"));
    putBytes(path, "[Settei]\r\n");
    struct Case {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {"Vexil.ini.a8Zq3x", 3600, true},  {"Vexil.ini.Q0w9E1", 61, true},   {"Vexil.ini.XyZabc", 90, true},
        {"Vexil.ini.b7Tk2m", 10, false},   {"Vexil.ini.backup", 3600, false}, {"Vexil.ini.BACKUP", 3600, false},
        {"Vexil.ini.Backup", 3600, false}, {"Vexil.ini.202612", 3600, false}, {"Vexil.ini.lock", 3600, false},
        {"Vexil.ini.a8Zq3", 3600, false},  {"Vexil.ini.a8Zq3xy", 3600, false}, {"Other.ini.a8Zq3x", 3600, false},
        {"Vexil.ini.a8-q3x", 3600, false},
    };
    const time_t now = ::time(nullptr);
    for (const Case& c : cases) {
        const QString p = dir.filePath(QString::fromLatin1(c.name));
        putBytes(p, "copy");
        const utimbuf times{now - c.ageSeconds, now - c.ageSeconds};
        ASSERT_EQ(::utime(QFile::encodeName(p).constData(), &times), 0);
    }
    int expected = 0;
    for (const Case& c : cases)
        expected += c.removed;
    EXPECT_EQ(removeStrayCopies(path), expected);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    EXPECT_EQ(bytesOf(path), "[Settei]\r\n");
}

// A folder's sweep by pattern: the best runs' folder after a killed game, the
// folder of Tessura's pictures after a killed save.
TEST(StrayCopies, AFolderSweepRemovesOldCopiesOfEveryFileThePatternNames)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {"ステージ1-0123456789abcdef.vxr.a8Zq3x", 3600, true},
        {"course-fedcba9876543210.vxr.Q0w9E1", 61, true},
        {"course-fedcba9876543210.vxr.b7Tk2m", 10, false},  // another writer's, still being filled
        {"course-fedcba9876543210.vxr.backup", 3600, false}, // a copy a person made
        {"course-fedcba9876543210.vxr", 3600, false},        // the run itself
        {"notes.txt.a8Zq3x", 3600, false},                   // another kind of file
        {"course.vxrx.a8Zq3x", 3600, false},
    };
    const time_t now = ::time(nullptr);
    for (const Case& c : cases) {
        const QString p = dir.filePath(QString::fromUtf8(c.name));
        putBytes(p, "copy");
        const utimbuf times{now - c.ageSeconds, now - c.ageSeconds};
        ASSERT_EQ(::utime(QFile::encodeName(p).constData(), &times), 0);
    }
    EXPECT_EQ(removeStrayCopiesIn(dir.path(), QStringLiteral("*.vxr")), 2);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromUtf8(c.name))), !c.removed) << c.name;
    // Pictures match without regard to case, as painting programs name them.
    putBytes(dir.filePath("Course.BMP.Zx81Qa"), "copy");
    const utimbuf old{now - 3600, now - 3600};
    ASSERT_EQ(::utime(QFile::encodeName(dir.filePath("Course.BMP.Zx81Qa")).constData(), &old), 0);
    EXPECT_EQ(removeStrayCopiesIn(dir.path(), QStringLiteral("*.bmp")), 1);
    EXPECT_EQ(removeStrayCopiesIn(dir.filePath("missing"), QStringLiteral("*.vxr")), 0);
}
