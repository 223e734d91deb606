#pragma once
// Where the settings file lives.
#include <QString>

// The folder that holds the settings file: the program's folder when a file can
// be created there (the program and its settings travel together), otherwise
// the per-user configuration folder, created when needed. In the second case a
// settings file found in the program's folder is copied to the per-user folder
// when that has none yet, so the player keeps the progress it holds.
QString settingsFolder(const QString& programFolder);

// The settings file's name, in whichever folder it lives.
inline const QString SettingsFileName = QStringLiteral("Vexil.ini");
