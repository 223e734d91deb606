#include "immutable.h"
#include "settings_location.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SettingsFolder, BesideTheProgramWhenWritableElseThePerUserFolder)
{
    const bool wasTestMode = QStandardPaths::isTestModeEnabled();
    QStandardPaths::setTestModeEnabled(true);
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QTemporaryDir writable;
    EXPECT_EQ(settingsFolder(writable.path()), writable.path());
    // No leftovers from finding out.
    EXPECT_TRUE(QDir(writable.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    for (const QString& cannot : {writable.filePath(QStringLiteral("missing")), QStringLiteral("/proc")}) {
        QDir(own).removeRecursively();
        EXPECT_EQ(settingsFolder(cannot), own) << cannot.toStdString();
        EXPECT_TRUE(QFileInfo(own).isDir());
    }
    QDir(own).removeRecursively();
    QStandardPaths::setTestModeEnabled(wasTestMode);
}

namespace {

// Makes a folder unwritable for everyone, the superuser included (the
// immutable flag), for as long as it lives.
class ClosedFolder {
public:
    explicit ClosedFolder(const QString& path) : path_(QFile::encodeName(path)) { closed_ = setImmutable(path_, true); }
    ~ClosedFolder()
    {
        if (closed_)
            setImmutable(path_, false);
    }
    bool closed() const { return closed_; }

private:
    QByteArray path_;
    bool closed_ = false;
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// A settings file beside a program whose folder can no longer be written is
// the start of the per-user file: copied once, never changed where it is, and
// never copied over a per-user file that exists.
TEST(SettingsFolder, AFileLeftInAClosedProgramFolderIsCopiedOnceToThePerUserFolder)
{
    const bool wasTestMode = QStandardPaths::isTestModeEnabled();
    QStandardPaths::setTestModeEnabled(true);
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir(own).removeRecursively();

    QTemporaryDir program;
    const QByteArray progress = "[Settei]\r\nCleared=B5FW6GUA\r\n[HighScore]\r\nステージ1= 1234\r\n";
    {
        QFile f(program.filePath("Vexil.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(progress);
    }
    {
        ClosedFolder closed(program.path());
        if (!closed.closed())
            GTEST_SKIP() << "this file system cannot close a folder";
        ASSERT_EQ(settingsFolder(program.path()), own);
        EXPECT_EQ(bytesOf(QDir(own).filePath("Vexil.ini")), progress);

        // Later sessions keep the per-user file as the player changed it.
        {
            QFile f(QDir(own).filePath("Vexil.ini"));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("Sound=0\r\n");
        }
        ASSERT_EQ(settingsFolder(program.path()), own);
        EXPECT_EQ(bytesOf(QDir(own).filePath("Vexil.ini")), progress + "Sound=0\r\n");
        EXPECT_EQ(bytesOf(program.filePath("Vexil.ini")), progress);
    }
    QDir(own).removeRecursively();
    QStandardPaths::setTestModeEnabled(wasTestMode);
}

namespace {

// A folder tree made in code: every entry ending in '/' is a folder, any other
// a file holding its own name.
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = QDir(root).filePath(entry);
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(entry.toUtf8());
    }
}

// Every entry below root with its size and modification time: two listings
// differ when anything was created, removed or written.
QStringList listing(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        lines << QStringLiteral("%1 %2 %3")
                     .arg(QDir(root).relativeFilePath(info.filePath()))
                     .arg(info.isDir() ? -1 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

// Turns QStandardPaths' test mode on (a per-user folder of its own, emptied)
// for as long as it lives.
class OwnFolder {
public:
    OwnFolder() : wasTestMode_(QStandardPaths::isTestModeEnabled())
    {
        QStandardPaths::setTestModeEnabled(true);
        path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir(path).removeRecursively();
    }
    ~OwnFolder()
    {
        QDir(path).removeRecursively();
        QStandardPaths::setTestModeEnabled(wasTestMode_);
    }
    QString path;

private:
    bool wasTestMode_;
};

} // namespace

// A copy put in place by `cmake --install` or the package is told by the marker
// its install step leaves under the prefix; a build folder or an unpacked
// folder carried around, whatever else it holds, keeps its settings beside it.
TEST(SettingsFolder, InstalledCopiesUseThePerUserFolderOthersStayBesideTheProgram)
{
    struct Case {
        const char* what;
        QStringList tree;
        const char* program;
        bool installed;
    };
    const Case cases[] = {
        {"a build folder", {"build/bin/vexil", "build/bin/Vexil.hlp"}, "build/bin", false},
        {"an unpacked folder with the help under share",
         {"zorvak/bin/vexil", "zorvak/share/zorvak/Vexil.hlp"}, "zorvak/bin", false},
        {"installed in games", {"usr/games/vexil", "usr/share/zorvak/installed", "usr/share/zorvak/Vexil.hlp"},
         "usr/games", true},
        {"installed in bin of a user's prefix", {"local/bin/vexil", "local/share/zorvak/installed"}, "local/bin",
         true},
        {"the marker of another prefix", {"a/games/vexil", "b/share/zorvak/installed"}, "a/games", false},
        {"a folder where the marker belongs", {"c/games/vexil", "c/share/zorvak/installed/"}, "c/games", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnFolder own;
        QTemporaryDir root;
        makeTree(root.path(), c.tree);
        const QString program = QDir(root.path()).filePath(QString::fromLatin1(c.program));
        EXPECT_EQ(isInstalledCopy(program), c.installed);
        const QStringList before = listing(root.path());
        EXPECT_EQ(settingsFolder(program), c.installed ? own.path : program);
        EXPECT_EQ(listing(root.path()), before) << "nothing is left in the program's tree";
    }
}

// An installed copy whose folder could be written (a user's own prefix, or the
// superuser's /usr/games) writes nothing there; what an older copy left beside
// it, the settings and the best runs, is copied to the per-user folder once and
// never overwrites what the player has there.
TEST(SettingsFolder, AnInstalledCopyTakesOverWhatWasLeftBesideItAndWritesNothingThere)
{
    OwnFolder own;
    QTemporaryDir prefix;
    makeTree(prefix.path(), {"games/vexil", "share/zorvak/installed", "games/Vexil.ini", "games/Replays/a-1.vxr",
                             "games/Replays/b-2.vxr", "games/Replays/notes.txt"});
    const QString program = QDir(prefix.path()).filePath("games");
    const QStringList before = listing(prefix.path());

    ASSERT_EQ(settingsFolder(program), own.path);
    EXPECT_EQ(bytesOf(QDir(own.path).filePath("Vexil.ini")), QByteArray("games/Vexil.ini"));
    const QDir runs(QDir(own.path).filePath("Replays"));
    EXPECT_EQ(runs.entryList(QDir::Files, QDir::Name), QStringList({"a-1.vxr", "b-2.vxr"}));
    EXPECT_EQ(bytesOf(runs.filePath("b-2.vxr")), QByteArray("games/Replays/b-2.vxr"));
    EXPECT_EQ(listing(prefix.path()), before);

    // The player's own files win from then on.
    {
        QFile f(QDir(own.path).filePath("Vexil.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("mine");
    }
    QFile::remove(runs.filePath("a-1.vxr"));
    ASSERT_EQ(settingsFolder(program), own.path);
    EXPECT_EQ(bytesOf(QDir(own.path).filePath("Vexil.ini")), QByteArray("mine"));
    EXPECT_EQ(runs.entryList(QDir::Files, QDir::Name), QStringList({"b-2.vxr"}));
    EXPECT_EQ(listing(prefix.path()), before);
}
