#include "settings_location.h"

#include <QDir>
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
