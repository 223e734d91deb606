#include "immutable.h"
#include "settings_location.h"

#include <QDir>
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
