#include "settings_location.h"

#include "atomic_write.h"
#include "profile.h"
#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

bool canCreateFileIn(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Trying is the only reliable test: permissions, ACLs and read-only mounts
    // all have their say.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("vexil-probe-XXXXXX")));
    return probe.open();
}

// A regular file's bytes, as the game would read it: a special file is never
// opened for reading (it could block) and a file over the settings limit is
// left alone (the game plays from its defaults then) rather than copied.
QByteArray readAll(const QString& path, bool* ok)
{
    QFile file;
    *ok = openRegularFile(file, path) == RegularOpen::Opened && file.size() <= Profile::MaxFileBytes;
    if (!*ok)
        return {};
    const QByteArray bytes = file.read(file.size() + 1);
    *ok = file.error() == QFileDevice::NoError && bytes.size() <= Profile::MaxFileBytes;
    return bytes;
}

// Copies the settings file and the best runs a copy left in the program's
// folder into the per-user folder, each only when the per-user folder has none
// yet. The originals are never changed: the program's folder may be read-only,
// and a copy that fails half-way must not lose anything.
void takeOverLeftFiles(const QString& programFolder, const QString& own)
{
    if (programFolder.isEmpty())
        return;
    const QDir program(programFolder);
    const QString left = program.filePath(SettingsFileName);
    const QString mine = QDir(own).filePath(SettingsFileName);
    if (QFileInfo(left).isFile() && !QFileInfo::exists(mine)) {
        bool ok = false;
        const QByteArray bytes = readAll(left, &ok);
        if (ok)
            writeWhole(mine, bytes);
    }

    const QString leftRuns = program.filePath(QStringLiteral("Replays"));
    const QString myRuns = QDir(own).filePath(QStringLiteral("Replays"));
    if (QFileInfo(leftRuns).isDir() && !QFileInfo::exists(myRuns) && QDir().mkpath(myRuns)) {
        const QFileInfoList runs = QDir(leftRuns).entryInfoList({QStringLiteral("*.vxr")}, QDir::Files);
        for (const QFileInfo& run : runs) {
            bool ok = false;
            const QByteArray bytes = readAll(run.absoluteFilePath(), &ok);
            if (ok)
                writeWhole(QDir(myRuns).filePath(run.fileName()), bytes);
        }
    }
}

} // namespace

bool isInstalledCopy(const QString& programFolder)
{
    return !programFolder.isEmpty() && QFileInfo(QDir(programFolder).filePath(InstalledMarker)).isFile();
}

QString settingsFolder(const QString& programFolder)
{
    // An installed copy does not even probe its folder: it writes nothing there.
    if (!isInstalledCopy(programFolder) && canCreateFileIn(programFolder))
        return programFolder;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(own);
    takeOverLeftFiles(programFolder, own);
    return own;
}
