#include "settings_location.h"

#include <QDir>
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
    return own;
}
