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

} // namespace

QString settingsFolder(const QString& programFolder)
{
    if (canCreateFileIn(programFolder))
        return programFolder;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(own);
    // A settings file left beside the program, in a folder that can no longer be
    // written (a program moved to a read-only place), holds the player's
    // progress: it becomes the start of the per-user file, copied once and
    // never changed where it is.
    const QString left = QDir(programFolder).filePath(SettingsFileName);
    const QString mine = QDir(own).filePath(SettingsFileName);
    if (!programFolder.isEmpty() && QFileInfo(left).isFile() && !QFileInfo::exists(mine)) {
        // Only a regular file the game would read: a larger one is left alone
        // (the game plays from its defaults then) rather than copied.
        QFile file;
        if (openRegularFile(file, left) == RegularOpen::Opened && file.size() <= Profile::MaxFileBytes) {
            const QByteArray bytes = file.read(file.size() + 1);
            if (file.error() == QFileDevice::NoError && bytes.size() <= Profile::MaxFileBytes)
                writeWhole(mine, bytes);
        }
    }
    return own;
}
